// fuzz/script_mutator.h -- a mutator that knows the lines of CMD and ICM files.
//
// A byte mutator rarely turns "+[windows]load=x" into a balanced IF block around an assignment
// whose variable a later line reads. This one works on whole lines: it inserts lines it builds
// from the words of the language (edit commands of every kind, S, O, W, E and EA lines,
// assignments, IF lines with EXIST, ENV, INFILE, ININI and comparisons joined by AND, OR and NOT,
// the one-line conditions, ELSE, ENDIF, remarks; for an ICM file run lines of every mode with
// their switches), deletes, copies, swaps and replaces lines, wraps a run of lines in
// IF / ELSE / ENDIF, puts a one-line condition in front of a line, and puts variable references
// and keywords in place of a word. Part of the time it hands the input, or one line of it, to the
// byte mutator instead, so that what a byte mutator finds is still found.
//
// An input may hold several texts separated by NUL bytes (a CMD text, a NUL, an INI text): the
// mutator changes one of them and leaves the others and the NUL bytes as they are.
#ifndef KOVRA_FUZZ_SCRIPT_MUTATOR_H_
#define KOVRA_FUZZ_SCRIPT_MUTATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovra::fuzz {

// What the text between two NUL bytes is, and so which lines the mutator builds for it.
enum class Dialect : uint8_t {
  kCmd,    // a CMD file
  kIcm,    // an ICM file
  kBytes,  // anything else (an INI text): left to the byte mutator
};

// Mutates data[0, size) in place and returns its new size, at most max_size: the byte mutator's
// signature (LLVMFuzzerMutate in a fuzzer build).
using ByteMutator = size_t (*)(uint8_t* data, size_t size, size_t max_size);

// Mutates the input data[0, size) in place, a buffer of max_size bytes, and returns its new size
// (at most max_size). sections names the dialect of the texts of the input in their order; texts
// past the end of sections are kBytes. seed decides every choice: the same input and seed give
// the same result.
size_t MutateScript(const std::vector<Dialect>& sections, uint8_t* data, size_t size,
                    size_t max_size, unsigned int seed, ByteMutator bytes);

}  // namespace kovra::fuzz

#endif  // KOVRA_FUZZ_SCRIPT_MUTATOR_H_

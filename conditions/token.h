// conditions/token.h -- one condition of an IF expression.
//
// Every word of a condition is read with GetSToken and upper-cased, so keywords, names, sections,
// keys, values and search texts compare without regard to case. The conditions:
//   ENV name op value          op '==': the environment value equals value; any other: differs
//   EXIST|NEXIST FILE|DIR path a file or directory exists (FILE and DIR test the same)
//   EXIST|NEXIST ENV name      the variable is defined and not empty
//   INFILE file <form>         a look-up in file; ININI <form>: in the INI file of the run
//     SECTION [s] | KEY [s] k | VALUE [s] k v | CONTAINS SECTION [s] t | CONTAINS KEY [s] k t
//   word == word, word != word a comparison of two (usually substituted) words
//   VIDEO, MONITOR, DEVICE, MEMBER, VESA, IPXLOADED, NWNET, VLMLOADED, NETX
//                              machine and client tests of DOS: always 0, operands left unread
// Look-up files are read line by line up to the first line longer than kMaxLookupLine
// (base/limits.h), which ends the scan as the end of the file does.
#ifndef KOVRA_CONDITIONS_TOKEN_H_
#define KOVRA_CONDITIONS_TOKEN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/options.h"

namespace kovra {

struct RunContext;

// Evaluates the condition at *pos of line (the whole IF line) and returns 1 or 0; *pos is left
// past the words read and the blanks after them. ini_name is the file of ININI conditions ("" in
// an ICM file: they are then 0, with the can't-open message).
//
// in_brackets: the condition stands inside '(' ... ')'. A word read then that ends in a ')'
// which the token reader attached, is unquoted and has no '(' of its own, ends the condition:
// the word is used without the ')', *pos is left on the ')' for the bracket, and operands still
// to come read as empty. So '(EXIST FILE B)' tests B.
int16_t EvalToken(const Options& opt, RunContext& run, std::string_view line, size_t* pos,
                  const std::string& ini_name, bool in_brackets);

}  // namespace kovra

#endif  // KOVRA_CONDITIONS_TOKEN_H_

; Switch from the NE2000 to the 3Com 3C5X9 card.
#[Link driver NE2000]
@[Link Driver 3C5X9]

// A look at the tables of a Hunspell affix file before the library reads
// it: the library trusts each table's count, and a count past the end of the
// file, a huge one or one whose lines are not the table's entries crashes it
// or exhausts memory.
#ifndef LOOMRUN_SPELL_AFFIX_CHECK_H_
#define LOOMRUN_SPELL_AFFIX_CHECK_H_

#include <string_view>

namespace loomrun {

// True when every table header (a line beginning with REP, MAP, PHONE, BREAK,
// ICONV, OCONV, CHECKCOMPOUNDPATTERN, COMPOUNDRULE, AF or AM, count in the
// second field; PFX or SFX, flag in the second field and count in the
// fourth) has a count of decimal digits of at least 1, and the next count
// lines are its entries: each one's first field begins with the header's
// keyword and, for PFX and SFX, its second field is the header's flag. Lines
// end at LF with one CR before it dropped; a UTF-8 byte-order mark at the
// start is skipped; a comment or blank line inside a table is no entry.
// Lines outside tables are not looked at.
bool affixTablesAreWhole(std::string_view content);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_AFFIX_CHECK_H_

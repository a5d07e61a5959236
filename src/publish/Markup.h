#pragma once
// Text into XML and HTML: escaping, and the time values the formats share.

#include <QString>
#include <cstdint>

// Text for element content and attribute values: &, <, >, " escaped; characters XML does not
// allow (C0 controls other than tab, line feed and carriage return, lone surrogates, U+FFFE and
// U+FFFF) become U+FFFD; tabs, line feeds and carriage returns become spaces.
QString EscapeMarkup(const QString& text);

// Milliseconds as seconds with three decimals: 83456 -> "83.456".
QString SecondsText(int64_t ms);
// Milliseconds as a clock value, hours unpadded: 83456 -> "0:01:23.456".
QString ClockText(int64_t ms);

// True for a well-formed language tag as books and pages declare it: a primary subtag of 2 to 8
// letters, then subtags of 1 to 8 letters or digits, separated by '-' ("en", "ru", "en-GB",
// "en-gb-x-rp", "zh-Hant").
bool IsLanguageTag(const QString& tag);

#pragma once
// The words of a project's lines for sorvelle-cli: the recording decoded as the editor decodes
// it, the words found by the editor's own stage (Words.h), and the forms they are written in
// (the JSON of "words" and "export json --words", WebVTT cues with word timestamps, and one
// Audacity label per word).

#include <QByteArray>
#include <QStringList>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "Words.h"

// A line whose segment is written with its words: its number, text and segment.
struct TWordEntry {
    int Line = 0;
    QString Text;
    int32_t Start = 0;
    int32_t Finish = 0;
    TLineWords Words;  // Found false when its words could not be followed
};

// The lines of the text, among the first 500 and within first .. last, whose record has Flag 1
// (as export writes them); those whose segment ends before it starts or begins before 0 go to
// skipped instead.
std::vector<TWordEntry> LinesWithSegments(const TProjectText& text,
                                          int first,
                                          int last,
                                          std::vector<int>& skipped);

// Prints the warning "sorvelle-cli COMMAND: warning: lines ... left out: ..." for the lines
// LinesWithSegments skipped; nothing when there are none.
void WarnSkippedLines(const char* command, const std::vector<int>& skipped);

// Decodes the project's recording and finds the words of every entry (voice: a language or voice
// of the synthesizer, empty: chosen from the whole text as Align chooses). 0 when done, otherwise
// the exit code after the failure was printed as sorvelle-cli COMMAND: MESSAGE.
int FindEntryWords(const char* command,
                   const QString& textName,
                   const TProjectText& text,
                   const std::string& voice,
                   std::vector<TWordEntry>& entries);

// [{"line": 0, "text": "...", "start": 1.234, "end": 3.456, "words": [{"text": "The", "start":
// 1.234, "end": 1.402}, ...]}, ...]: seconds on the timeline to the millisecond, one entry per
// line per row. A line whose words could not be followed has an empty list.
QByteArray WordsJson(const std::vector<TWordEntry>& entries);

// One WebVTT cue per line with visible text, a timestamp (<00:00:01.234>) in front of each word
// that starts after the cue (and after the word before); &, < and > as character references.
QByteArray WordsVtt(const std::vector<TWordEntry>& entries);

// One Audacity label per word: start, end and the word, seconds with six decimals.
QByteArray WordsAudacity(const std::vector<TWordEntry>& entries);

#pragma once
// The read-along publication as both formats lay it out: the text cut into sections, each line
// with the clip of the recording a player plays for it and the pictures that follow it. Times are
// on the player's clock (milliseconds from what it plays first), not on the timeline.
//
// A line is an element of its own with a stable id made from its line number; when its words are
// timed, each word is an element inside it with an id made from the line's and its own number.

#include <QString>
#include <cstdint>
#include <set>
#include <vector>

#include "PublishSource.h"
#include "Words.h"

// A new section at every empty line, and after this many lines without one.
inline constexpr int SectionLines = 100;

// Where the recording's timeline meets a player's clock (TStreamLead).
struct TAudioTiming {
    bool Present = false;        // the publication has a recording
    double LeadSeconds = 0.0;    // timeline seconds before the player's 0
    double PlayableSeconds = 0;  // what a player plays of it
};

// A word of a line: its characters in the line's text (every character of the line belongs to one
// word: the gaps between them are spaces) and, when it has sound of its own, its clip, within
// the line's.
struct TReadAlongWord {
    int TextFrom = 0;
    int TextLength = 0;
    bool HasClip = false;
    int64_t BeginMs = 0;  // BeginMs < EndMs <= the next word's BeginMs
    int64_t EndMs = 0;
};

struct TReadAlongLine {
    int Number = 0;  // line of the text, 0-based
    QString Text;
    QString Translation;  // empty when none is shown under it
    bool HasClip = false;
    int64_t BeginMs = 0;  // the clip, BeginMs < EndMs, both within what a player plays
    int64_t EndMs = 0;
    std::vector<int32_t> Pictures;  // picture numbers of the archive, in the record's order, each once
    // Empty when the line's words are not timed (no clip, or the words could not be followed).
    std::vector<TReadAlongWord> Words;
};

struct TReadAlongSection {
    bool AfterEmptyLine = false;  // begins a paragraph (not only cut after SectionLines lines)
    std::vector<TReadAlongLine> Lines;
    int64_t DurationMs() const;  // of its clips together
    bool HasClips() const;
};

struct TReadAlong {
    QString Title;
    QString Author;
    QString Language;
    QString TranslationLanguage;  // set when translations are shown
    std::vector<TReadAlongSection> Sections;
    std::vector<int32_t> Pictures;           // every picture a line shows, ascending
    std::vector<int> LinesOutsideRecording;  // lines whose segment no player can play: left without clip

    int64_t DurationMs() const;
    bool HasClips() const;
};

// "l" and the line number: the id of line `line` in every document of both formats.
QString LineId(int line);
// "l12w3": the id of word `word` of line `line` (both 0-based).
QString WordId(int line, int word);
// "picture-007.jpg": a picture's file name in both formats.
QString PictureFileName(int32_t picture);

// The markup of a line's text: its words as <span class="word" id="l12w3"> elements when they are
// timed (with data-begin and data-end in seconds for those with a clip when withTimes), the text
// escaped as it is otherwise.
QString LineContentMarkup(const TReadAlongLine& line, bool withTimes);

// A record's segment: Flag 1, a start of 0 or more and an end after it.
bool HasSegment(const TItemRec& rec);

// Segments are those with Flag 1, a start of 0 or more and an end after it; records whose
// pictures lie outside 0 .. pictureCount - 1 show only the others. Title, language and
// translation language come from the options, or from the texts when the options leave them
// empty (the language as the aligner chooses it). words, when given, holds the timed words of line
// i at i (Words.h, on the timeline): lines with a clip whose words were found get them.
TReadAlong BuildReadAlong(const TPublishSource& source,
                          const TPublishOptions& options,
                          const TAudioTiming& timing,
                          int32_t pictureCount,
                          const std::vector<TLineWords>* words = nullptr);

// Takes the pictures in `dropped` off every line and off the list.
void DropPictures(TReadAlong& book, const std::set<int32_t>& dropped);

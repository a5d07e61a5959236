#pragma once
// Part of boundary placement: a line's end in a room, where its voice stops rather than where the
// room's tail sinks into the noise, and the pauses that a room's tails hide.

#include <cstdint>
#include <vector>

#include "Boundaries.h"
#include "BoundaryParts.h"

// In a room a line ends where its voice stops, not where the room's tail sinks into the noise. A
// recording is taken for a room's when more than RoomShare of its line ends, and RoomEnds at
// least, fall so for RoomBlocks or longer with no dip at all (a dry voice's ending seldom does:
// 0-30 % of them in every dry set, 50-70 % in the rooms; two slow fades among three lines tell
// nothing). Then the fall is followed across the beats of the room's tail
// (dips of up to RoomDip), and every end that falls for MinBlocks or longer is cut where its voice
// stops: no earlier than the room's own slope below such stops (SlopeBelowStop) allows for the fall
// left below that point, so that a voice fading slowly into its tail keeps its ending. Where the
// recording's octave bands (RoomDecay.h) last renew their sound before that bound, and at or past
// the warp's finish of the line's synthesized speech (warped), it gives way to that renewal.
// Returns whether the recording was taken for a room's.
bool CutRoomTails(const std::vector<TWarpedLine>& warped,
                  const std::vector<TPause>& pauses,
                  const std::vector<TBoundaryChoice>& choice,
                  const TPauseAnalysis& recording,
                  BoundaryParts::TEnds& ends);

// Whether a recording's pauses may end in a room's tails, a cheap screen read on every pause
// before the lines are placed: only then are the bands its tails are told by measured
// (RoomDecay.h). It asks half the share CutRoomTails asks of the lines' ends, but of all pauses,
// so where pauses inside lines far outnumber the lines' ends it can miss a room CutRoomTails finds;
// those ends are then timed by the room's slope alone, as without the bands.
bool MayBeRoom(const TEnergyTrack& track, const TLevels& high, const std::vector<TPause>& pauses);

// The boundaries' choice without the pauses over a bed of music: a note fading in a pause falls as
// a room's tail does, but the line's voice stopped under it (BedEdges.h), not at its top.
std::vector<TBoundaryChoice> OutsideBeds(std::vector<TBoundaryChoice> choice,
                                         const std::vector<TPause>& pauses);

// In a room a line's first word rings on in the room's sound when a short pause follows it ("Look,
// there!"): its smooth fall is the room's, not a note's, and the line starts at that word, not at
// what rises out of its fall. Only a bed's notes (BedEdges.h) keep the start SkipFadingOnsets gave.
void KeepRoomOnsets(const std::vector<int64_t>& before,
                    const std::vector<TPause>& pauses,
                    const std::vector<TBoundaryChoice>& choice,
                    BoundaryParts::TEnds& ends);

// The pauses with each speech end moved back over a room's tail, to the last block where the high
// band, falling from the voice, still stands Clear above its noise's edge (as EndDecay reads a
// tail), but not past the pause before. A short line's last word ("Come in.") rings on in a room's
// low modes for most of a second after its high band has sunk into the noise; the whole band takes
// that ring for speech, so the pause after it looks too short and too late for the warp's boundary.
std::vector<TPause> PausesPastRoomTails(std::vector<TPause> pauses, const TPauseAnalysis& recording);

// Each boundary between two lines that found no pause takes the one `past` found for it, when its
// neighbours' pauses lie on either side of that one. Whether any did.
bool FillGapsPastRoomTails(std::vector<TBoundaryChoice>& choice, const std::vector<TBoundaryChoice>& past);

#!/usr/bin/env python3
"""Makes the narrations that bench/AlignBench.cpp aligns, with the true start and end of every
line's speech. Called by scripts/make-align-bench.sh, which installs the tools it runs.

Sets (each a folder under OUT with p.txt, p.mp3 and truth.tsv):
  espeak    480 lines, about 50 minutes: eSpeak NG voices at varied speed and pitch, pauses of
            0.2 to 1.5 s, a little noise.
  other-en  English by flite and festival voices, tempo changed by +-15 %, pink noise, short
            pauses, an intro jingle and a spoken title before the text.
  other-ru  Russian by festival's Russian voice and eSpeak NG, tempo changes, noise, the text in
            Windows-1251.
  other-hard  English as other-en with pauses of only 0.1 to 0.35 s and more noise.
  other-short  English with short lines (one or two words) among long ones, tempo +-20 %, an
            intro and an outro.
  robust    a family of 30-line sets, one condition each (see ROBUST): festival, flite and eSpeak
            NG voices, tempo +-15 %, pauses from 0.1 s, white, pink and brown noise at 15-30 dB
            SNR, mains hum, room reverb (truth of the dry speech), lame CBR/VBR, ffmpeg at 48 kHz
            stereo, twolame Layer II, 32 kbit/s at 22.05 kHz, intros, Russian in Windows-1251.
            robust/NAME makes one.
  real      a family of 30-line sets, one condition of real narration each (see REAL), by festival
            and flite voices only: pauses inside lines and short lines, a skipped line and
            unscripted sentences, a music bed, a reverberant room (truth of the dry speech), hum at
            a low bitrate, digital silence, an Italian text. real/NAME makes one.
  words     a family of 30-line sets whose every word's true start and end are known, one
            condition each (see WORDS): festival speaks each line and reports the start and end of
            its words, at its own speed or stretched; clean speech; fast and noisy; slow with hum
            at 32 kbit/s; Russian with noise. words/NAME makes one.
truth.tsv: one row per line: line number, start and end of its speech in seconds of the
recording as encoded; -1 -1 for a line the narrator skips; rows numbered x for speech that no line
holds. ref.raw: the first 30 s of the recording before encoding (11025 Hz, mono,
signed 16-bit), so that the benchmark can measure the encoder's delay. words.tsv (words sets):
one row per word: line number, word number in the line, its text, start and end in seconds.
"""
import audioop
import os
import random
import subprocess
import sys
import wave

RATE = 22050

EN_NOUNS = ("boy girl dog river village teacher garden window morning evening kitchen letter "
            "market station doctor summer winter forest mountain city farmer bridge road "
            "lesson student friend mother father brother sister bird horse table book").split()
EN_VERBS = ("walks runs looks waits smiles reads writes sings listens works sleeps stops "
            "begins remembers answers travels").split()
EN_ADJ = ("small quiet old young happy tired bright cold warm green heavy early late busy "
          "gentle strong").split()
EN_PLACE = ("near the old bridge", "in the small garden", "after a long day", "before the rain",
            "at the station", "by the river", "in the cold morning", "under the bright stars",
            "with a heavy bag", "on the quiet road", "behind the market", "at the end of summer")

RU_NOUNS = ("мальчик девочка собака река деревня учитель сад окно город врач друг брат "
            "сестра мать отец птица лошадь книга дорога лес").split()
RU_VERBS = ("идёт смотрит ждёт читает пишет поёт слушает работает спит говорит отвечает "
            "думает").split()
RU_ADJ = "маленький тихий старый молодой весёлый усталый добрый высокий".split()
RU_PLACE = ("у старого моста", "в маленьком саду", "после долгого дня", "перед дождём",
            "на вокзале", "у реки", "холодным утром", "под яркими звёздами", "на тихой дороге",
            "за рынком", "в конце лета")


def en_sentence(rng, clauses=(1, 1, 2)):
    parts = []
    for _ in range(rng.choice(clauses)):
        s = f"the {rng.choice(EN_ADJ)} {rng.choice(EN_NOUNS)} {rng.choice(EN_VERBS)} {rng.choice(EN_PLACE)}"
        if rng.random() < 0.4:
            s += f", and the {rng.choice(EN_NOUNS)} {rng.choice(EN_VERBS)}"
        parts.append(s)
    text = ". ".join(p[0].upper() + p[1:] for p in parts) + "."
    return text


def ru_sentence(rng):
    s = f"{rng.choice(RU_ADJ)} {rng.choice(RU_NOUNS)} {rng.choice(RU_VERBS)} {rng.choice(RU_PLACE)}"
    if rng.random() < 0.4:
        s += f", а {rng.choice(RU_NOUNS)} {rng.choice(RU_VERBS)}"
    return s[0].upper() + s[1:] + "."


def run(args, **kw):
    # sox dithers and makes its noises from a random seed unless -R is given: without it every
    # making of a set gave other samples, other true edges and other figures.
    if args[0] == "sox":
        args = ["sox", "-R"] + args[1:]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def finish_set(out, work, mixed, lines, encoding, truth, seconds):
    """Writes a set's reference audio, text and truth, and removes its scratch folder."""
    run(["sox", mixed, "-r", "11025", "-c", "1", "-b", "16", "-e", "signed", "-t", "raw",
         os.path.join(out, "ref.raw"), "trim", "0", "30"])
    with open(os.path.join(out, "p.txt"), "wb") as f:
        f.write("\r\n".join(lines).encode(encoding) + b"\r\n")
    with open(os.path.join(out, "truth.tsv"), "w") as f:
        for n, a, b in truth:
            if a is None:
                f.write(f"{n}\t-1\t-1\n")
            else:
                f.write(f"{n}\t{a:.5f}\t{b:.5f}\n")
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)
    print(f"{out}: {len(lines)} lines, {seconds:.0f} s", file=sys.stderr)


def write_mono(path, pcm):
    """16-bit mono PCM at the bench's rate as a WAVE file."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm)


def read_mono(path):
    """Samples of a WAV as 16-bit mono bytes at RATE."""
    conv = path + ".22k.wav"
    run(["sox", path, "-r", str(RATE), "-c", "1", "-b", "16", conv])
    with wave.open(conv) as w:
        data = w.readframes(w.getnframes())
    os.remove(conv)
    return data


def speech_span(data):
    """First and last sample of the speech: 5 ms blocks above -45 dBFS."""
    block = RATE // 200
    level = 32768 * 10 ** (-45 / 20)
    first = last = None
    for i in range(0, len(data) // 2, block):
        if audioop.rms(data[2 * i: 2 * (i + block)], 2) > level:
            if first is None:
                first = i
            last = i + block
    if first is None:
        return 0, 0
    # Refine inside the edge blocks to the first and last sample above the level.
    def loud(k):
        return abs(audioop.getsample(data, 2, k)) > level
    a = first
    while a < first + block and not loud(a):
        a += 1
    b = min(last, len(data) // 2) - 1
    while b > last - block and not loud(b):
        b -= 1
    return a, b + 1


def silence(seconds):
    return b"\0\0" * int(round(seconds * RATE))


def synthesize(tool, text, path, rng):
    if tool.startswith("espeak:"):
        voice = tool.split(":", 1)[1]
        run(["espeak-ng", "-v", voice, "-s", str(rng.randint(130, 185)), "-p", str(rng.randint(30, 70)),
             "-w", path, text])
    elif tool.startswith("flite:"):
        run(["flite", "-voice", tool.split(":", 1)[1], "-t", text, "-o", path])
    elif tool.startswith("festival:"):
        voice = tool.split(":", 1)[1]
        txt = path + ".txt"
        with open(txt, "w", encoding="utf-8") as f:
            f.write(text + "\n")
        run(["text2wave", "-eval", f"(voice_{voice})", txt, "-o", path])
        os.remove(txt)
    elif tool == "festival":
        # The default voice, as text2wave speaks without a voice named.
        run(["text2wave", "-o", path], input=text.encode())
    else:
        raise ValueError(tool)


def tempo(path, factor, pitch_cents):
    if abs(factor - 1.0) < 1e-3 and pitch_cents == 0:
        return
    out = path + ".t.wav"
    args = ["sox", path, out]
    if abs(factor - 1.0) >= 1e-3:
        args += ["tempo", "-s", f"{factor:.3f}"]
    if pitch_cents:
        args += ["pitch", str(pitch_cents)]
    run(args)
    os.replace(out, path)


def make_set(out, lines, tools, rng, pause_range, noise_db, tempo_range, intro, encoding, bitrate, outro=None):
    os.makedirs(out, exist_ok=True)
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    pcm = bytearray()
    truth = []
    if intro:
        # A jingle of three tones, then a spoken title that no line holds.
        jingle = os.path.join(work, "jingle.wav")
        run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", jingle, "synth", "0.6", "sine", "523",
             "sine", "659", ":", "synth", "0.6", "sine", "659", ":", "synth", "0.9", "sine", "784",
             "vol", "0.3", "fade", "0.05", "0", "0.3"])
        pcm += silence(0.4) + read_mono(jingle) + silence(0.8)
        title = os.path.join(work, "title.wav")
        synthesize(tools[0], intro, title, rng)
        pcm += read_mono(title) + silence(1.0)
    for n, text in enumerate(lines):
        wav = os.path.join(work, "line.wav")
        synthesize(rng.choice(tools), text, wav, rng)
        tempo(wav, rng.uniform(*tempo_range), rng.choice((0, 0, -150, 150)) if tempo_range != (1, 1) else 0)
        data = read_mono(wav)
        a, b = speech_span(data)
        data = data[2 * a: 2 * b]
        pcm += silence(rng.uniform(*pause_range) if n else 0.5)
        start = len(pcm) // 2
        pcm += data
        truth.append((n, start / RATE, len(pcm) // 2 / RATE))
        if n % 50 == 0:
            print(f"{out}: line {n} of {len(lines)}", file=sys.stderr)
    if outro:
        # Speech after the last line that no line holds.
        closing = os.path.join(work, "outro.wav")
        synthesize(tools[0], outro, closing, rng)
        pcm += silence(0.9) + read_mono(closing)
    pcm += silence(1.0)
    clean = os.path.join(work, "clean.wav")
    write_mono(clean, bytes(pcm))
    seconds = len(pcm) / 2 / RATE
    mixed = os.path.join(work, "mixed.wav")
    noise = os.path.join(work, "noise.wav")
    run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", noise, "synth", f"{seconds:.3f}", "pinknoise",
         "vol", f"{noise_db}dB"])
    run(["sox", "-m", clean, noise, mixed])
    run(["lame", "--quiet", "-m", "m", "-b", str(bitrate), mixed, os.path.join(out, "p.mp3")])
    finish_set(out, work, mixed, lines, encoding, truth, seconds)


# The robust family: many small sets, each one condition of voice, tempo, pauses, noise, room
# and encoder, so that the benchmark's per-condition figures show where a change helps or hurts.
# Truth comes from each line's clean signal: its first and last sample above TRUTH_DB below the
# line's own peak; in a room the end is the dry speech's, as in the real family (the room's tail is
# not the line's speech).
TRUTH_DB = -45.0

EN_VOICES = ["flite:kal", "flite:awb", "flite:rms", "flite:slt", "festival:kal_diphone",
             "festival:ked_diphone", "festival:cmu_us_slt_arctic_hts", "espeak:en-us+f3",
             "espeak:en-gb-x-rp+m3", "espeak:en-029"]
RU_VOICES = ["festival:msu_ru_nsh_clunits", "festival:msu_ru_nsh_clunits", "espeak:ru", "espeak:ru+f2"]

# name: voices, lines, tempo range, pauses (s), noise colour, SNR (dB against the speech's RMS;
# None: none), room ("" dry, else sox reverb arguments), encoder, intro, language.
ROBUST = [
    ("festival-clean", ["festival"], 30, (0.88, 0.88), (0.12, 0.5), None, None, "", "ffmpeg48", True, "en"),
    ("festival-brown22", ["festival"], 30, (0.88, 0.88), (0.12, 0.5), "brown", 22, "", "ffmpeg48", True, "en"),
    ("mixed-brown15", EN_VOICES, 30, (0.85, 1.15), (0.15, 0.6), "brown", 15, "", "lame-cbr64", False, "en"),
    ("mixed-white25", EN_VOICES, 30, (0.85, 1.15), (0.12, 0.5), "white", 25, "", "lame-vbr", True, "en"),
    ("mixed-white15", EN_VOICES, 30, (0.85, 1.15), (0.15, 0.6), "white", 15, "", "lame-cbr64", False, "en"),
    ("mixed-pink20", EN_VOICES, 30, (0.85, 1.15), (0.12, 0.5), "pink", 20, "", "twolame48", True, "en"),
    ("slow-pink30-short", EN_VOICES, 30, (0.85, 0.87), (0.1, 0.25), "pink", 30, "", "lame-vbr", False, "en"),
    ("fast-brown25-short", EN_VOICES, 30, (1.13, 1.15), (0.1, 0.2), "brown", 25, "", "ffmpeg48", False, "en"),
    ("hts-pink15", ["festival:cmu_us_slt_arctic_hts"], 30, (0.85, 1.15), (0.12, 0.5), "pink", 15, "", "lame-cbr64",
     True, "en"),
    ("mixed-hum20", EN_VOICES, 30, (0.85, 1.15), (0.12, 0.5), "hum", 20, "", "lame-vbr", False, "en"),
    ("mixed-reverb-pink30", EN_VOICES, 30, (0.85, 1.15), (0.2, 0.6), "pink", 30, "reverb 40 50 60", "lame-vbr",
     True, "en"),
    ("mixed-reverb-brown20", EN_VOICES, 30, (0.85, 1.15), (0.25, 0.7), "brown", 20, "reverb 60 40 80", "ffmpeg48",
     False, "en"),
    ("mixed-low32", EN_VOICES, 30, (0.85, 1.15), (0.12, 0.5), "pink", 25, "", "lame-32", True, "en"),
    ("ru-brown22", RU_VOICES, 30, (0.85, 1.15), (0.12, 0.5), "brown", 22, "", "ffmpeg48", True, "ru"),
    ("ru-white18", RU_VOICES, 30, (0.85, 1.15), (0.15, 0.6), "white", 18, "", "lame-cbr64", False, "ru"),
]

EN_TITLES = ["Lesson four. Travelling by train.", "Chapter two. The old house.", "Part three. At the market."]
RU_TITLES = ["Урок пятый. На вокзале.", "Глава вторая."]


def en_line(rng):
    """A sentence with a comma pause now and then, or a short line."""
    if rng.random() < 0.12:
        return rng.choice(["Yes, of course.", "Thank you very much.", "Here you are.", "See you soon.",
                           "Excuse me, please."])
    s = en_sentence(rng, (1, 1, 2))
    if rng.random() < 0.35:
        s = rng.choice(["Well, ", "In the morning, ", "Sometimes, ", "After that, "]) + s[0].lower() + s[1:]
    return s


def ru_line(rng):
    s = ru_sentence(rng)
    if rng.random() < 0.3:
        s = rng.choice(["Утром, ", "Иногда, ", "Потом, "]) + s[0].lower() + s[1:]
    return s


def pcm_peak(data):
    return max(audioop.max(data, 2), 1)


def truth_span(data, db):
    """First and last sample above db below the peak."""
    level = pcm_peak(data) * 10 ** (db / 20)
    n = len(data) // 2
    block = 64
    first = last = None
    for i in range(0, n, block):
        if audioop.max(data[2 * i: 2 * (i + block)], 2) > level:
            if first is None:
                first = i
            last = min(n, i + block)
    if first is None:
        return 0, 0
    a = first
    while abs(audioop.getsample(data, 2, a)) <= level:
        a += 1
    b = last - 1
    while abs(audioop.getsample(data, 2, b)) <= level:
        b -= 1
    return a, b + 1


def voice_span(data, db):
    """First and last sample of the speech as truth_span finds it, leaving out clicks: a run of 5 ms
    blocks above the level shorter than 30 ms with 100 ms or more below it on either side (some
    diphone voices click before the first phone)."""
    level = pcm_peak(data) * 10 ** (db / 20)
    block = RATE // 200
    n = len(data) // 2
    loud = [audioop.max(data[2 * i: 2 * (i + block)], 2) > level for i in range(0, n, block)]
    runs, k = [], 0
    while k < len(loud):
        if loud[k]:
            e = k
            while e < len(loud) and loud[e]:
                e += 1
            runs.append([k, e])
            k = e
        else:
            k += 1
    while len(runs) > 1 and runs[0][1] - runs[0][0] < 6 and runs[1][0] - runs[0][1] >= 20:
        runs.pop(0)
    while len(runs) > 1 and runs[-1][1] - runs[-1][0] < 6 and runs[-1][0] - runs[-2][1] >= 20:
        runs.pop()
    if not runs:
        return 0, 0
    a, b = truth_span(data[2 * runs[0][0] * block: 2 * min(n, runs[-1][1] * block)], db)
    return runs[0][0] * block + a, runs[0][0] * block + b


def noise_pcm(work, colour, seconds):
    path = os.path.join(work, "noise.wav")
    if colour == "hum":
        # Mains hum with its odd harmonics, and a little hiss.
        run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", path, "synth", f"{seconds:.3f}", "sine", "50",
             "sine", "150", "sine", "250", "whitenoise", "remix", "1v0.6,2v0.25,3v0.12,4v0.03"])
    else:
        run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", path, "synth", f"{seconds:.3f}",
             f"{colour}noise", "vol", "0.5"])
    return read_mono(path)


def encode(work, mixed, encoder, out):
    if encoder == "lame-cbr64":
        run(["lame", "--quiet", "-m", "m", "-b", "64", mixed, out])
    elif encoder == "lame-vbr":
        run(["lame", "--quiet", "-m", "m", "-V", "4", mixed, out])
    elif encoder == "lame-24":
        run(["lame", "--quiet", "-m", "m", "-b", "24", "--resample", "16", mixed, out])
    elif encoder == "lame-32":
        run(["lame", "--quiet", "-m", "m", "-b", "32", "--resample", "22.05", mixed, out])
    elif encoder in ("ffmpeg48", "twolame48"):
        wide = os.path.join(work, "wide.wav")
        run(["sox", mixed, "-r", "48000", "-c", "2", wide])
        if encoder == "ffmpeg48":
            # With the encoder's info frame in front, as ffmpeg writes it.
            run(["ffmpeg", "-y", "-loglevel", "error", "-i", wide, "-c:a", "libmp3lame", "-q:a", "5", out])
        else:
            run(["twolame", "--quiet", "-b", "192", wide, out])
    else:
        raise ValueError(encoder)


def mix_and_encode(work, out, clean_pcm, truth, colour, snr, seconds, encoder):
    """The narration with its noise at snr dB below the speech (none without a colour), as
    work/mixed.wav and encoded as out/p.mp3; returns the WAVE's path."""
    if colour:
        speech = b"".join(clean_pcm[int(a * RATE) * 2: int(b * RATE) * 2] for _, a, b in truth)
        noise = noise_pcm(work, colour, seconds)
        noise = (noise + b"\0\0" * len(clean_pcm))[: len(clean_pcm)]
        gain = audioop.rms(speech, 2) / 10 ** (snr / 20) / max(1, audioop.rms(noise, 2))
        mixed_pcm = audioop.add(clean_pcm, audioop.mul(noise, 2, gain), 2)
    else:
        mixed_pcm = clean_pcm
    mixed = os.path.join(work, "mixed.wav")
    write_mono(mixed, mixed_pcm)
    encode(work, mixed, encoder, os.path.join(out, "p.mp3"))
    return mixed


def make_robust_set(out, rng, voices, count, tempo_range, pause_range, colour, snr, room, encoder, intro, lang):
    os.makedirs(out, exist_ok=True)
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    lines = [(ru_line if lang == "ru" else en_line)(rng) for _ in range(count)]
    pcm = bytearray()
    truth, wet_truth = [], []
    if intro:
        jingle = os.path.join(work, "jingle.wav")
        run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", jingle, "synth", "1.2", "sine", "440", "sine",
             "554", "sine", "659", "remix", "1-3", "vol", "0.25", "fade", "0.05", "0", "0.4"])
        pcm += silence(0.3) + read_mono(jingle) + silence(0.5)
        title = os.path.join(work, "title.wav")
        # The title by a voice that speaks no line.
        synthesize("espeak:en-us+m7" if lang == "en" else "espeak:ru+m5",
                   rng.choice(EN_TITLES if lang == "en" else RU_TITLES), title, rng)
        pcm += read_mono(title) + silence(0.9)
    else:
        pcm += silence(0.6)
    for n, text in enumerate(lines):
        wav = os.path.join(work, "line.wav")
        synthesize(rng.choice(voices), text, wav, rng)
        factor = rng.uniform(*tempo_range)
        tempo = ["tempo", "-s", f"{factor:.3f}"] if abs(factor - 1.0) >= 1e-3 else []
        # Each line at its own level, within 6 dB.
        level = ["norm", f"{-3 - rng.uniform(0, 6):.1f}"]
        base = ["sox", wav, "-r", str(RATE), "-c", "1", "-b", "16"]
        room_args = ["pad", "0", "1.5"] + room.split() if room else []
        run(base + [os.path.join(work, "t.wav")] + tempo + room_args + level)
        data = read_mono(os.path.join(work, "t.wav"))
        a, b = truth_span(data, TRUTH_DB)
        dry_end = b
        if room:
            # The line's speech ends where its dry speech ends, not in the room's tail; the room
            # adds no delay, so the dry and the wet speech start together.
            run(base + [os.path.join(work, "d.wav")] + tempo + ["pad", "0", "1.5"] + level)
            dry_end = truth_span(read_mono(os.path.join(work, "d.wav")), TRUTH_DB)[1]
        if n:
            pcm += silence(rng.uniform(*pause_range))
        start = len(pcm) // 2
        pcm += data[2 * a: 2 * b]
        wet_truth.append((n, start / RATE, len(pcm) // 2 / RATE))
        truth.append((n, start / RATE, (start + dry_end - a) / RATE))
    pcm += silence(1.0)
    if len(pcm) % 2:
        pcm += b"\0"
    seconds = len(pcm) / 2 / RATE
    # The noise is set against the level of the whole line, its tail included.
    mixed = mix_and_encode(work, out, bytes(pcm), wet_truth, colour, snr, seconds, encoder)
    finish_set(out, work, mixed, lines, "cp1251" if lang == "ru" else "utf-8", truth, seconds)


def make_robust(out, only):
    for (name, voices, count, tempo_range, pauses, colour, snr, room, encoder, intro, lang) in ROBUST:
        if only and name not in only:
            continue
        # Each condition its own random stream, so that one can be remade alone.
        rng = random.Random(f"robust-{name}" + DRAW)
        make_robust_set(os.path.join(out, name), rng, voices, count, tempo_range, pauses, colour, snr, room,
                        encoder, intro, lang)


# The real family: conditions of human narration that synthetic sets rarely have, each by voices
# other than the aligner's own synthesizer.
EN_OTHER = ["flite:kal", "flite:awb", "flite:rms", "flite:slt", "festival:kal_diphone", "festival:ked_diphone",
            "festival:cmu_us_slt_arctic_hts"]
IT_VOICES = ["festival:lp_diphone", "festival:pc_diphone"]
UNSCRIPTED = ["Lesson four.", "Sorry, let me read that again.", "Good morning, everybody.",
              "Now listen to the next part."]
IT_NOUNS = "ragazzo ragazza cane fiume paese maestro giardino finestra mattina sera cucina lettera mercato".split()
IT_VERBS = "cammina corre guarda aspetta sorride legge scrive canta ascolta lavora dorme".split()
IT_PLACE = ("vicino al vecchio ponte", "nel piccolo giardino", "dopo una lunga giornata", "prima della pioggia",
            "alla stazione", "lungo il fiume", "nella fredda mattina", "sotto le stelle")
IT_ADJ = "piccolo vecchio giovane felice stanco allegro".split()

# name: voices, language, pauses between lines (s), pause inside every third line (s; None: none),
# noise (colour, SNR), room, encoder, skipped lines, unscripted sentences.
REAL = [
    ("pauses-short", EN_OTHER, "en", (0.6, 1.4), (0.45, 0.9), ("pink", 35), "", "lame-cbr64", 0, 0),
    ("skipped-unscripted", EN_OTHER, "en", (0.3, 0.8), None, ("pink", 30), "", "lame-cbr64", 2, 2),
    ("music-18", EN_OTHER, "en", (0.3, 0.8), None, ("music", 18), "", "lame-vbr", 0, 0),
    ("reverb-room", EN_OTHER, "en", (0.4, 1.0), None, ("pink", 40), "reverb 50 50 90 100 20", "lame-vbr", 0, 0),
    ("hum-low24", EN_OTHER, "en", (0.3, 0.8), None, ("hum", 22), "", "lame-24", 0, 0),
    ("digital-silence", EN_OTHER, "en", (0.3, 0.8), None, None, "", "lame-cbr64", 0, 0),
    ("italian", IT_VOICES, "it", (0.3, 0.8), None, ("pink", 30), "", "lame-cbr64", 0, 0),
]


def it_line(rng):
    s = f"il {rng.choice(IT_ADJ)} {rng.choice(IT_NOUNS)} {rng.choice(IT_VERBS)} {rng.choice(IT_PLACE)}"
    if rng.random() < 0.4:
        s += f", e il {rng.choice(IT_NOUNS)} {rng.choice(IT_VERBS)}"
    return s[0].upper() + s[1:] + "."


def real_line(rng, lang, n):
    if lang == "it":
        return it_line(rng)
    if n % 5 == 2:
        # A short line of two words, read with a pause between them when the set has such pauses.
        return rng.choice(["Yes, please.", "Well, yes.", "No, thanks.", "Look, there!", "Come in."])
    s = en_sentence(rng, (1, 2))
    if "," not in s and rng.random() < 0.6:
        s = rng.choice(["Well, ", "In the morning, ", "Sometimes, ", "After that, "]) + s[0].lower() + s[1:]
    return s


def music_pcm(seconds, rng):
    """A music bed: a pad chord changing every two beats and a plucked melody, in pure Python."""
    import array
    import math
    n = int(seconds * RATE)
    out = array.array("h", bytes(2 * n))
    scale = [220.0 * 2 ** (k / 12) for k in (0, 2, 4, 7, 9, 12, 14, 16, 19)]
    beat = int(0.45 * RATE)
    acc = [0.0] * n
    for b0 in range(0, n, beat):
        f = rng.choice(scale) * 2
        for i in range(b0, min(n, b0 + beat)):
            t = (i - b0) / RATE
            env = math.exp(-5 * t)
            acc[i] += env * (math.sin(2 * math.pi * f * t) + 0.4 * math.sin(4 * math.pi * f * t))
    for c0 in range(0, n, 4 * beat):
        root = rng.choice(scale[:5]) / 2
        for i in range(c0, min(n, c0 + 4 * beat)):
            t = i / RATE
            acc[i] += 0.35 * sum(math.sin(2 * math.pi * root * r * t) for r in (1.0, 1.26, 1.5))
    peak = max(1e-9, max(abs(v) for v in acc))
    for i in range(n):
        out[i] = int(acc[i] / peak * 20000)
    return out.tobytes()


def spoken_line(work, rng, voices, text, inner_pause, room):
    """One line's samples at RATE, with its speech span (dry, when a room is added after)."""
    voice = rng.choice(voices)
    parts = [text]
    if inner_pause:
        cut = text.find(", ")
        if cut > 0:
            parts = [text[: cut + 1], text[cut + 2:]]
    pcm = b""
    for k, part in enumerate(parts):
        wav = os.path.join(work, "part.wav")
        synthesize(voice, part, wav, rng)
        data = read_mono(wav)
        a, b = voice_span(data, TRUTH_DB)
        if k:
            pcm += silence(rng.uniform(*inner_pause))
        pcm += data[2 * a: 2 * b]
    level = -3 - rng.uniform(0, 6)
    dry = os.path.join(work, "dry.wav")
    write_mono(dry, pcm)
    wet = os.path.join(work, "wet.wav")
    args = ["sox", dry, wet, "norm", f"{level:.1f}"]
    if room:
        args = ["sox", dry, wet, "pad", "0", "1.5"] + room.split() + ["norm", f"{level:.1f}"]
    run(args)
    data = read_mono(wet)
    if room:
        # The dry speech spans the first len(pcm) samples; the room's tail runs on after it.
        tail = truth_span(data, TRUTH_DB)[1]
        return data[: 2 * tail], len(pcm) // 2
    return data, len(data) // 2


def make_real_set(out, rng, voices, lang, pauses, inner, noise, room, encoder, skipped, unscripted):
    os.makedirs(out, exist_ok=True)
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    count = 30
    lines = [real_line(rng, lang, n) for n in range(count)]
    skip = set(rng.sample(range(3, count - 3), skipped)) if skipped else set()
    extra_before = set(rng.sample([k for k in range(3, count - 3) if k not in skip and k - 1 not in skip],
                                  unscripted)) if unscripted else set()
    pcm = bytearray(silence(0.6))
    truth = []
    for n, text in enumerate(lines):
        if n in extra_before:
            data, _ = spoken_line(work, rng, voices, rng.choice(UNSCRIPTED), None, room)
            pcm += silence(rng.uniform(*pauses))
            start = len(pcm) // 2
            pcm += data
            truth.append(("x", start / RATE, len(pcm) // 2 / RATE))
        if n in skip:
            truth.append((n, None, None))
            continue
        data, dry = spoken_line(work, rng, voices, text, inner if n % 3 == 2 else None, room)
        if n:
            pcm += silence(rng.uniform(*pauses))
        start = len(pcm) // 2
        pcm += data
        truth.append((n, start / RATE, (start + dry) / RATE))
    pcm += silence(1.0)
    seconds = len(pcm) / 2 / RATE
    clean_pcm = bytes(pcm)
    mixed_pcm = clean_pcm
    if noise:
        colour, snr = noise
        speech = b"".join(clean_pcm[int(a * RATE) * 2: int(b * RATE) * 2] for _, a, b in truth if a is not None)
        bed = music_pcm(seconds, rng) if colour == "music" else noise_pcm(work, colour, seconds)
        bed = (bed + b"\0\0" * len(clean_pcm))[: len(clean_pcm)]
        gain = audioop.rms(speech, 2) / 10 ** (snr / 20) / max(1, audioop.rms(bed, 2))
        mixed_pcm = audioop.add(clean_pcm, audioop.mul(bed, 2, gain), 2)
    mixed = os.path.join(work, "mixed.wav")
    write_mono(mixed, mixed_pcm)
    encode(work, mixed, encoder, os.path.join(out, "p.mp3"))
    finish_set(out, work, mixed, lines, "utf-8", truth, seconds)


def make_real(out, only):
    for (name, voices, lang, pauses, inner, noise, room, encoder, skipped, unscripted) in REAL:
        if only and name not in only:
            continue
        rng = random.Random(f"real-{name}" + DRAW)
        make_real_set(os.path.join(out, name), rng, voices, lang, pauses, inner, noise, room, encoder, skipped,
                      unscripted)


# The words family: festival speaks every line and says where each of its words starts and ends
# (the utterance's Word relation: the start of a word's first segment and the end of its last). A
# diphone voice is stretched by festival itself (Duration_Stretch), so the times stay exact; the
# other voices speak at their own speed. The first line starts almost at once (or after an intro),
# so that the first word of the file is tested too.
# name: voices, lines, duration stretch range, pauses (s), lead-in (s; None: jingle and a title),
# noise colour, SNR (dB), encoder, language.
WORDS = [
    ("clean", ["kal_diphone", "ked_diphone", "cmu_us_slt_arctic_hts"], 30, (1.0, 1.0), (0.25, 0.9), 0.05, None,
     None, "lame-vbr", "en"),
    ("fast-noisy", ["kal_diphone", "ked_diphone"], 30, (0.72, 0.82), (0.1, 0.3), 0.15, "pink", 15, "lame-cbr64",
     "en"),
    ("slow-hum-32k", ["kal_diphone", "ked_diphone"], 30, (1.2, 1.35), (0.3, 1.0), None, "hum", 18, "lame-32", "en"),
    ("ru-noisy", ["msu_ru_nsh_clunits"], 20, (1.0, 1.0), (0.2, 0.7), 0.1, "brown", 20, "lame-vbr", "ru"),
]

STRETCHABLE = ("kal_diphone", "ked_diphone")


def scheme_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def festival_lines(work, lines, voices, stretch_range, rng):
    """Speaks every line with festival: work/line-N.wav and the words of each, [(text, start, end)]."""
    script = [
        "(define (save-words utt file)",
        "  (let ((fd (fopen file \"w\")))",
        "    (mapcar (lambda (w) (format fd \"%s\\t%f\\t%f\\n\" (item.name w) (item.feat w \"word_start\")",
        "                                (item.feat w \"word_end\")))",
        "            (utt.relation.items utt 'Word))",
        "    (fclose fd)))",
    ]
    for n, text in enumerate(lines):
        voice = rng.choice(voices)
        stretch = rng.uniform(*stretch_range) if voice in STRETCHABLE else 1.0
        wav = os.path.join(work, f"line-{n}.wav")
        script += [
            f"(voice_{voice})",
            f"(Parameter.set 'Duration_Stretch {stretch:.3f})",
            f"(set! u (utt.synth (Utterance Text {scheme_string(text)})))",
            f"(utt.save.wave u {scheme_string(wav)} 'riff)",
            f"(save-words u {scheme_string(wav + '.words')})",
        ]
    path = os.path.join(work, "lines.scm")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(script) + "\n")
    run(["festival", "-b", path])
    words = []
    for n in range(len(lines)):
        with open(os.path.join(work, f"line-{n}.wav.words"), encoding="utf-8") as f:
            rows = [r.split("\t") for r in f.read().splitlines() if r.strip()]
        words.append([(r[0], float(r[1]), float(r[2])) for r in rows])
    return words


def words_line(rng, lang):
    """A sentence without digits or abbreviations, so that both synthesizers count the same words."""
    if lang == "ru":
        return ru_line(rng)
    if rng.random() < 0.15:
        return rng.choice(["Yes, of course.", "Thank you very much.", "Here you are.", "See you soon.",
                           "Excuse me, please.", "Listen."])
    return en_line(rng)


def make_words_set(out, rng, voices, count, stretch_range, pause_range, lead, colour, snr, encoder, lang):
    os.makedirs(out, exist_ok=True)
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    lines = [words_line(rng, lang) for _ in range(count)]
    spoken = festival_lines(work, lines, voices, stretch_range, rng)
    pcm = bytearray()
    if lead is None:
        jingle = os.path.join(work, "jingle.wav")
        run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", jingle, "synth", "1.0", "sine", "392", "sine",
             "494", "sine", "587", "remix", "1-3", "vol", "0.25", "fade", "0.05", "0", "0.3"])
        pcm += silence(0.2) + read_mono(jingle) + silence(0.4)
        title = os.path.join(work, "title.wav")
        synthesize("espeak:en-us+m7", rng.choice(EN_TITLES), title, rng)
        pcm += read_mono(title) + silence(0.8)
    else:
        pcm += silence(lead)
    truth, word_rows = [], []
    for n in range(count):
        data = read_mono(os.path.join(work, f"line-{n}.wav"))
        a, b = truth_span(data, TRUTH_DB)
        if n:
            pcm += silence(rng.uniform(*pause_range))
        start = len(pcm) // 2
        pcm += data[2 * a: 2 * b]
        end = len(pcm) // 2
        truth.append((n, start / RATE, end / RATE))
        for k, (text, ws, we) in enumerate(spoken[n]):
            s = min(max(start + ws * RATE - a, start), end) / RATE
            e = min(max(start + we * RATE - a, start), end) / RATE
            word_rows.append((n, k, text, s, e))
    pcm += silence(1.0)
    seconds = len(pcm) / 2 / RATE
    mixed = mix_and_encode(work, out, bytes(pcm), truth, colour, snr, seconds, encoder)
    with open(os.path.join(out, "words.tsv"), "w", encoding="utf-8") as f:
        for n, k, text, s, e in word_rows:
            f.write(f"{n}\t{k}\t{text}\t{s:.5f}\t{e:.5f}\n")
    finish_set(out, work, mixed, lines, "cp1251" if lang == "ru" else "utf-8", truth, seconds)


def make_words(out, only):
    for (name, voices, count, stretch, pauses, lead, colour, snr, encoder, lang) in WORDS:
        if only and name not in only:
            continue
        rng = random.Random(f"words-{name}" + DRAW)
        make_words_set(os.path.join(out, name), rng, voices, count, stretch, pauses, lead, colour, snr, encoder,
                       lang)


# SORVELLE_BENCH_DRAW=N makes another draw of the robust, real and words families (other sentences,
# pauses, voices' order and music), to check the aligner against material it was not tuned on.
DRAW = os.environ.get("SORVELLE_BENCH_DRAW", "") and "-draw" + os.environ["SORVELLE_BENCH_DRAW"]


def main():
    out = sys.argv[1]
    which = sys.argv[2:] or ["espeak", "other-en", "other-ru", "other-hard", "other-short", "robust", "real",
                             "words"]
    if "words" in which or any(w.startswith("words/") for w in which):
        make_words(os.path.join(out, "words"), [w.split("/", 1)[1] for w in which if w.startswith("words/")])
    if "real" in which or any(w.startswith("real/") for w in which):
        make_real(os.path.join(out, "real"), [w.split("/", 1)[1] for w in which if w.startswith("real/")])
    if "robust" in which or any(w.startswith("robust/") for w in which):
        only = [w.split("/", 1)[1] for w in which if w.startswith("robust/")]
        make_robust(os.path.join(out, "robust"), only)
    rng = random.Random(20261209)
    if "espeak" in which:
        lines = [en_sentence(rng, (1, 2, 2, 3)) for _ in range(480)]
        voices = ["espeak:en-us", "espeak:en", "espeak:en-gb-x-rp", "espeak:en-us+f3", "espeak:en+m3",
                  "espeak:en-gb-scotland"]
        make_set(os.path.join(out, "espeak"), lines, voices, rng, (0.2, 1.5), -48, (1, 1), None, "utf-8", 64)
    if "other-en" in which:
        lines = [en_sentence(rng) for _ in range(60)]
        voices = ["flite:kal", "flite:awb", "flite:rms", "flite:slt", "festival:kal_diphone"]
        make_set(os.path.join(out, "other-en"), lines, voices, rng, (0.12, 0.6), -36, (0.85, 1.15),
                 "Lesson seven. A day in the village.", "utf-8", 48)
    if "other-hard" in which:
        # Short pauses and more noise: the pauses are hard to tell from the breaks inside a line.
        lines = [en_sentence(rng, (1, 2)) for _ in range(60)]
        voices = ["flite:kal", "flite:awb", "flite:rms", "flite:slt", "festival:kal_diphone", "espeak:en-us+f2"]
        make_set(os.path.join(out, "other-hard"), lines, voices, rng, (0.1, 0.35), -30, (0.85, 1.15),
                 "Lesson nine. Short pauses.", "utf-8", 40)
    if "other-short" in which:
        # Short lines among long ones, tempo +-20 %, and an outro after the last line.
        short = ["Yes.", "No, thank you.", "Chapter two.", "Why?", "Look at the river!", "He nods."]
        lines = [rng.choice(short) if rng.random() < 0.3 else en_sentence(rng, (1, 2)) for _ in range(50)]
        voices = ["flite:kal", "flite:awb", "flite:rms", "flite:slt", "festival:kal_diphone"]
        make_set(os.path.join(out, "other-short"), lines, voices, rng, (0.12, 0.5), -33, (0.8, 1.25),
                 "Welcome to lesson twelve. Listen carefully.", "utf-8", 32, "Thank you for listening.")
    if "other-ru" in which:
        lines = [ru_sentence(rng) for _ in range(40)]
        voices = ["festival:msu_ru_nsh_clunits", "festival:msu_ru_nsh_clunits", "espeak:ru"]
        make_set(os.path.join(out, "other-ru"), lines, voices, rng, (0.15, 0.8), -38, (0.85, 1.15),
                 "Урок третий.", "cp1251", 48)


if __name__ == "__main__":
    main()

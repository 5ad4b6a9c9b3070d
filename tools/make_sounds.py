#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the default alarm sounds resources/sounds/CPUWarn.Wav and MBWarn.Wav (two-tone chimes)."""

import math
import pathlib
import struct
import wave

RATE = 22050  # samples per second, mono, 16-bit PCM
PEAK = 0.6  # of full scale, leaves room for the partials


def chime_note(freq_hz, seconds):
    """One struck note: a quick attack, a slow decay and a short fade to silence at its end.

    The level stays well above 1 % of full scale until the last few milliseconds, so the
    whole note counts as sound when a recording of it is measured.
    """
    count = int(RATE * seconds)
    attack = int(RATE * 0.005)
    fade = int(RATE * 0.012)
    samples = []
    for i in range(count):
        t = i / RATE
        # Fundamental with two soft partials: a bell-like tone that is easy to hear.
        tone = (math.sin(2 * math.pi * freq_hz * t)
                + 0.35 * math.sin(2 * math.pi * 2 * freq_hz * t)
                + 0.15 * math.sin(2 * math.pi * 3 * freq_hz * t)) / 1.5
        level = math.exp(-2.2 * t / seconds)  # decays to about 0.11 by the note's end
        if i < attack:
            level *= i / attack
        if i >= count - fade:
            level *= (count - i) / fade
        samples.append(tone * level)
    return samples


def chime(first_hz, second_hz):
    """Two notes, high then low, 0.3 s each: 0.6 s in all."""
    return chime_note(first_hz, 0.3) + chime_note(second_hz, 0.3)


def write_wav(path, samples):
    frames = b"".join(struct.pack("<h", round(max(-1.0, min(1.0, s * PEAK)) * 32767)) for s in samples)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    sounds = pathlib.Path(__file__).resolve().parent.parent / "resources" / "sounds"
    sounds.mkdir(parents=True, exist_ok=True)
    # CPU: B5 then G5, bright; mainboard: E5 then C5, a little lower, so the two can be told apart.
    write_wav(sounds / "CPUWarn.Wav", chime(987.77, 783.99))
    write_wav(sounds / "MBWarn.Wav", chime(659.26, 523.25))


if __name__ == "__main__":
    main()

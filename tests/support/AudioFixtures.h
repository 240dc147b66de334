// Songs and movies for the media tests, made at test time: sine tones
// written as WAV files by GStreamer, a small MIDI file, and short MJPEG
// movies. Tests play them into a silent
// sink that keeps time, so no sound device is needed.
#pragma once
#include <string>

namespace lt::test {

// Writes a mono 44.1 kHz WAV file of a sine tone; false when it could not.
bool WriteTone(const std::string& path, double seconds, double frequency = 440);
// Writes an AVI movie of 160 x 120 pictures at 25 a second, a white ball
// moving over a background of colour 0xRRGGBB, with a sine tone unless
// withSound is false; false when it could not.
bool WriteMovie(const std::string& path, double seconds, unsigned background = 0x2060C0,
                bool withSound = true);
// A type-0 MIDI file holding one note of the given length.
std::string MidiNote(double seconds);
// True when GStreamer has an element of that name (a plugin may be missing).
bool HasGstElement(const char* name);
// Makes the audio players play into a fakesink that keeps time.
void UseSilentAudio();

}  // namespace lt::test

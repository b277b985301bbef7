#pragma once
// The capture test: records camera and microphone, and in screen modes a
// display, an area or the largest window, through the recorder's back ends
// without the recorder, and reports the frame timing of every movie.

#include <filesystem>
#include <string>
#include <vector>

namespace quorbel::Bench {

// The modes of CAMTEST_MODES: "camera,camera+screen" when it is absent;
// otherwise its non-empty comma-separated items, untrimmed, in order.
std::vector<std::string> camTestModes();

// Runs every mode into `folder`; prints its lines and keeps them in
// "camtest.txt" there. Runs on a worker thread while the main thread
// services its event loop (the preview panel is made there).
void camTest(const std::filesystem::path& folder);

} // namespace quorbel::Bench

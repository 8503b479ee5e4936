/*
 * Appends time-stamped entries to per-day log files, one file per prefix, named with the prefix
 * and the compact local date. Append builds the entry and converts it to GBK before taking a
 * static mutex. Only the folder check and the file write are serialised, and every failure is
 * swallowed.
 */
#include "util/DayLog.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "util/Clock.h"
#include "util/Paths.h"
#include "util/TextCodec.h"

namespace tavelo {

namespace {

void Append(const char* prefix, const std::string& text, bool stampOnOwnLine) noexcept {
  try {
    const TimePoint now = Now();
    const std::filesystem::path folder = LogFolder();
    const std::filesystem::path file = folder / (std::string(prefix) + FormatLocalDateCompact(now) + ".txt");
    std::string entry = FormatLocalDateTime(now) + " ";
    // With stampOnOwnLine the text starts on the line after the time stamp.
    entry += stampOnOwnLine ? "\r\n" + text : text;
    entry += "\r\n";
    const std::string bytes = Utf8ToGbk(entry);

    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    std::error_code ec;
    // The folder is created only when today's file does not exist yet.
    if (!std::filesystem::exists(file, ec)) std::filesystem::create_directories(folder, ec);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  } catch (...) {
    // A day log must never disturb the caller.
  }
}

}  // namespace

void WriteErrorLog(const std::string& text) { Append("ErrorLog_", text, false); }
void WriteSuccessLog(const std::string& text) { Append("SuccessLog_", text, false); }
void WriteFailLog(const std::string& text) { Append("FailLog_", text, true); }

}  // namespace tavelo

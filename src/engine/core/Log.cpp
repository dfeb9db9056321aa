/*
 * Sends log lines to a replaceable sink, or to stderr when none is set. The level helpers all end
 * in one write function, which shares the sink with the code that swaps it under a mutex. A
 * capture is a sink that stores lines and puts the previous one back when it ends, so nested
 * captures must end in reverse order.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace eng {
namespace {
std::mutex gMutex;
Log::Sink gSink;
bool gQuiet = false;
std::set<std::string, std::less<>> gOnceKeys;

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}
} // namespace

void Log::write(LogLevel level, std::string_view tag, std::string_view text) {
    // The sink is copied and called outside the lock, so it may log or swap sinks itself without
    // deadlock.
    Sink sink;
    {
        std::lock_guard lock(gMutex);
        sink = gSink;
    }
    LogLine line{level, std::string(tag), std::string(text)};
    if (sink) {
        sink(line);
        return;
    }
    if (gQuiet && level == LogLevel::Info) return;
    std::fprintf(stderr, "[%s] %s: %s\n", line.tag.c_str(), levelName(level), line.text.c_str());
}

void Log::info(std::string_view tag, std::string_view text) { write(LogLevel::Info, tag, text); }
void Log::warning(std::string_view tag, std::string_view text) { write(LogLevel::Warning, tag, text); }
void Log::error(std::string_view tag, std::string_view text) { write(LogLevel::Error, tag, text); }

void Log::warningOnce(std::string_view tag, std::string_view key, std::string_view text) {
    {
        std::lock_guard lock(gMutex);
        // The newline keeps tag "a" with key "bc" apart from tag "ab" with key "c".
        std::string full = std::string(tag) + '\n' + std::string(key);
        if (!gOnceKeys.insert(full).second) return;
    }
    // Called after the lock is released, because write() takes the same non-recursive mutex.
    warning(tag, text);
}

Log::Sink Log::setSink(Sink sink) {
    std::lock_guard lock(gMutex);
    Sink previous = std::move(gSink);
    gSink = std::move(sink);
    return previous;
}

void Log::setQuiet(bool quiet) { gQuiet = quiet; }

LogCapture::LogCapture() {
    mPrevious = Log::setSink([this](const LogLine& line) { mLines.push_back(line); });
}

LogCapture::~LogCapture() { Log::setSink(std::move(mPrevious)); }

bool LogCapture::contains(std::string_view fragment) const { return count(fragment) > 0; }

size_t LogCapture::count(std::string_view fragment) const {
    size_t n = 0;
    for (const auto& l : mLines)
        if (l.text.find(fragment) != std::string::npos || l.tag.find(fragment) != std::string::npos) ++n;
    return n;
}

} // namespace eng

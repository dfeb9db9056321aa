// Debug log: one line per message, tagged with a subsystem ("physics", "prefs").
// Tests capture it with LogCapture; otherwise lines go to stderr.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string tag;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;

    static void info(std::string_view tag, std::string_view text);
    static void warning(std::string_view tag, std::string_view text);
    static void error(std::string_view tag, std::string_view text);
    // Logs only the first time `key` is seen in this process (failed resource loads).
    static void warningOnce(std::string_view tag, std::string_view key, std::string_view text);

    // Replaces the sink; an empty sink restores stderr. Returns the previous one.
    static Sink setSink(Sink sink);
    // Quiet drops Info lines on stderr (headless runs, tests).
    static void setQuiet(bool quiet);

private:
    static void write(LogLevel level, std::string_view tag, std::string_view text);
};

// Collects every line written while it lives; restores the previous sink after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return mLines; }
    bool contains(std::string_view fragment) const;
    size_t count(std::string_view fragment) const;
    void clear() { mLines.clear(); }

private:
    std::vector<LogLine> mLines;
    Log::Sink mPrevious;
};

} // namespace eng

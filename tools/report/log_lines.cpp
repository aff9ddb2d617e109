#include "tools/report/log_lines.h"

#include <cerrno>
#include <cstring>

#include "tools/common/tool_files.h"

namespace {

constexpr std::size_t kReadBytes = 256 * 1024;
constexpr std::string_view kClient = "client> ";
constexpr std::string_view kServer = "server> ";

std::optional<Direction> DirectionAt(std::string_view line, std::size_t at) {
    const std::string_view rest = line.substr(at);
    if (rest.starts_with(kClient)) return Direction::Client;
    if (rest.starts_with(kServer)) return Direction::Server;
    return std::nullopt;
}

} // namespace

LogLineReader::LogLineReader(int fd, std::size_t maxLineBytes)
    : fd_(fd), maxLineBytes_(maxLineBytes), buffer_(kReadBytes) {}

bool LogLineReader::Refill() {
    if (eof_) return false;
    const long n = ReadFromFile(fd_, buffer_.data(), buffer_.size());
    if (n < 0) error_ = errno;
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
}

std::optional<LogLineView> LogLineReader::Next() {
    carry_.clear();
    bool overlong = false;
    bool any = false; // a byte of this line has been seen
    for (;;) {
        if (pos_ == end_ && !Refill()) {
            if (!any) return std::nullopt;
            LogLineView view;
            view.overlong = overlong;
            view.unterminated = true;
            if (!overlong) view.text = carry_;
            return view;
        }
        const char* from = buffer_.data() + pos_;
        const std::size_t held = end_ - pos_;
        const void* lf = std::memchr(from, '\n', held);
        const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : held;
        any = any || take > 0 || lf;
        if (!overlong && carry_.size() + take > maxLineBytes_) {
            overlong = true;
            carry_.clear();
            carry_.shrink_to_fit();
        }
        if (lf) {
            pos_ += take + 1;
            LogLineView view;
            view.overlong = overlong;
            if (!overlong) {
                // Most lines lie within one read and are handed out in place.
                std::string_view text =
                    carry_.empty() ? std::string_view(from, take) : std::string_view(carry_.append(from, take));
                if (text.ends_with('\r')) text.remove_suffix(1);
                view.text = text;
            }
            return view;
        }
        if (!overlong) carry_.append(from, take);
        pos_ = end_;
    }
}

std::optional<LogLine> ParseLogLine(std::string_view line) {
    LogLine parsed;
    if (const auto direction = DirectionAt(line, 0)) {
        parsed.direction = *direction;
        parsed.text = line.substr(kClient.size());
        return parsed;
    }
    // The first " client> " or " server> ": every '>' is a candidate end.
    constexpr std::size_t kWordBytes = 7; // " client" / " server"
    for (std::size_t gt = line.find('>'); gt != std::string_view::npos; gt = line.find('>', gt + 1)) {
        if (gt < kWordBytes || gt + 1 >= line.size() || line[gt + 1] != ' ') continue;
        const std::size_t blank = gt - kWordBytes;
        if (line[blank] != ' ') continue;
        if (const auto direction = DirectionAt(line, blank + 1)) {
            parsed.direction = *direction;
            parsed.time = line.substr(0, blank);
            parsed.text = line.substr(blank + 1 + kClient.size());
            return parsed;
        }
    }
    return std::nullopt;
}

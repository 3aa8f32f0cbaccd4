#include "wire_recorder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace orvalin::testing
{

namespace
{

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        char part[4];
        std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", byte);
        text += part;
    }
    return text;
}

std::string millis(link::Nanos duration)
{
    char text[32];
    const double ms = static_cast<double>(duration.count()) / 1e6;
    if (duration.count() % 1'000'000 == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(duration.count() / 1'000'000));
    else
        std::snprintf(text, sizeof text, "%.3f", ms);
    return text;
}

} // namespace

bool WireRecorder::write(std::span<const std::uint8_t> bytes)
{
    const link::Nanos at = clock_.now();
    const bool ok = inner_->write(bytes);
    if (ok)
        events_.push_back({at, true, {bytes.begin(), bytes.end()}});
    return ok;
}

std::size_t WireRecorder::read(std::span<std::uint8_t> into, link::Nanos limit)
{
    const std::size_t count = inner_->read(into, limit);
    if (count > 0)
        events_.push_back(
            {clock_.now(), false, {into.begin(), into.begin() + static_cast<std::ptrdiff_t>(count)}});
    return count;
}

std::vector<std::vector<std::uint8_t>> WireRecorder::packets() const
{
    std::vector<std::vector<std::uint8_t>> sent;
    for (const Event& event : events_) {
        if (event.sent)
            sent.push_back(event.bytes);
    }
    return sent;
}

std::string WireRecorder::traceText(link::Nanos end) const
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event& event = events_[i];
        if (!event.sent)
            continue;
        std::string line = hex(event.bytes);
        std::string pauses;
        const bool answered = i + 1 < events_.size() && !events_[i + 1].sent;
        if (answered) {
            const Event& reply = events_[i + 1];
            line += " -> " + hex(reply.bytes);
            const link::Nanos next = i + 2 < events_.size() ? events_[i + 2].time : end;
            pauses = millis(reply.time - event.time) + " + " + millis(next - reply.time);
            ++i;
        } else {
            const link::Nanos next = i + 1 < events_.size() ? events_[i + 1].time : end;
            pauses = millis(next - event.time);
        }
        line.resize(std::max<std::size_t>(line.size(), 16), ' ');
        lines.push_back(line + pauses);
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t same = 1;
        while (i + same < lines.size() && lines[i + same] == lines[i])
            ++same;
        text += lines[i];
        if (same > 1)
            text += std::string(lines[i].size() < 28 ? 28 - lines[i].size() : 1, ' ') + "x" +
                    std::to_string(same);
        text += "\n";
        i += same;
    }
    return text;
}

std::string normaliseTrace(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        std::string normal;
        while (words >> word)
            normal += (normal.empty() ? "" : " ") + word;
        if (!normal.empty())
            out += normal + "\n";
    }
    return out;
}

std::string readGoldenTrace(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return normaliseTrace(content.str());
}

} // namespace orvalin::testing

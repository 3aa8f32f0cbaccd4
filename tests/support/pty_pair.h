#pragma once

#include <string>
#include <vector>

namespace orvalin::testing
{

// A bare pseudo-terminal for link tests: the program opens `slavePath`, the test reads and writes
// the other end. A second descriptor on the slave keeps the line up and lets the test read its
// line settings with tcgetattr.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && keeper_ >= 0; }
    const std::string& slavePath() const { return slavePath_; }
    int slaveFd() const { return keeper_; }

    // Bytes that reached the test's end within `timeoutMs`.
    std::vector<unsigned char> readAvailable(int timeoutMs);
    void send(const std::vector<unsigned char>& bytes);

private:
    int master_ = -1;
    int keeper_ = -1;
    std::string slavePath_;
};

} // namespace orvalin::testing

#include "onewire/outcome.h"

#include "onewire/messages.h"

namespace orvalin::onewire {

std::string Outcome::failureText() const
{
    switch (kind) {
    case Kind::SendFailed:
        return text::kSendFailed;
    case Kind::ReceiveFailed:
        return text::kReceiveFailed;
    case Kind::TwoOnes:
        return text::kTwoOnes;
    case Kind::CrcError:
        return text::kCrcError;
    case Kind::DeviceRefused:
        return detail;
    case Kind::Success:
        break;
    }
    return {};
}

} // namespace orvalin::onewire

#include "cli/result_text.h"

#include <QRegularExpression>

namespace orvalin::cli
{

namespace
{

using link::LinkError;
using onewire::Refusal;
using onewire::Result;

QString hex(int value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString stepName(LinkError::Step step)
{
    switch (step) {
    case LinkError::Step::Open:
        return QStringLiteral("open");
    case LinkError::Step::ReadSettings:
        return QStringLiteral("read-settings");
    case LinkError::Step::WriteSettings:
        return QStringLiteral("write-settings");
    case LinkError::Step::Configure:
        return QStringLiteral("configuration");
    case LinkError::Step::Send:
        return QStringLiteral("send");
    case LinkError::Step::Receive:
        return QStringLiteral("receive");
    }
    return {};
}

QString causeName(LinkError::Cause cause)
{
    switch (cause) {
    case LinkError::Cause::Other:
        return QStringLiteral("other");
    case LinkError::Cause::NoName:
        return QStringLiteral("no-name");
    case LinkError::Cause::NameTooLong:
        return QStringLiteral("name-too-long");
    case LinkError::Cause::NotFound:
        return QStringLiteral("not-found");
    case LinkError::Cause::NoPermission:
        return QStringLiteral("no-permission");
    case LinkError::Cause::Busy:
        return QStringLiteral("busy");
    }
    return {};
}

QString fieldName(Refusal::Field field)
{
    switch (field) {
    case Refusal::Field::TA1:
        return QStringLiteral("TA1");
    case Refusal::Field::TA2:
        return QStringLiteral("TA2");
    case Refusal::Field::ES:
        return QStringLiteral("E/S");
    case Refusal::Field::Data:
        return QStringLiteral("data");
    case Refusal::Field::CopyStatus:
        return QStringLiteral("copy status");
    }
    return {};
}

QString statusName(Result::Status status)
{
    switch (status) {
    case Result::Status::Ok:
        return QStringLiteral("ok");
    case Result::Status::LinkFailed:
        return QStringLiteral("link-failed");
    case Result::Status::TwoOnes:
        return QStringLiteral("no-answer");
    case Result::Status::CrcError:
        return QStringLiteral("crc-error");
    case Result::Status::SearchInconsistent:
        return QStringLiteral("search-inconsistent");
    case Result::Status::Refused:
        return QStringLiteral("refused");
    case Result::Status::NoDevice:
        return QStringLiteral("no-device");
    case Result::Status::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

QJsonObject registersJson(const onewire::ScratchpadRegisters& registers)
{
    return {{QStringLiteral("ta1"), hex(registers.ta1, 2)},
            {QStringLiteral("ta2"), hex(registers.ta2, 2)},
            {QStringLiteral("es"), hex(registers.es, 2)}};
}

QString plural(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString describeRefusal(const Refusal& refusal)
{
    const int pageStart = refusal.page ? *refusal.page * refusal.pageSize : 0;
    const QString page = refusal.page ? QStringLiteral("page %1 (%2h-%3h)")
                                            .arg(*refusal.page)
                                            .arg(hex(pageStart, 4), hex(pageStart + refusal.pageSize - 1, 4))
                                      : QString();
    switch (refusal.field) {
    case Refusal::Field::TA1:
    case Refusal::Field::TA2:
    case Refusal::Field::ES:
        return QStringLiteral("%1: the chip did not take the data into its scratchpad: read back TA1 %2, TA2 "
                              "%3, E/S %4, "
                              "expected %5, %6, %7; the page was not copied")
            .arg(page, hex(refusal.readBack.ta1, 2), hex(refusal.readBack.ta2, 2),
                 hex(refusal.readBack.es, 2), hex(refusal.wanted.ta1, 2), hex(refusal.wanted.ta2, 2),
                 hex(refusal.wanted.es, 2));
    case Refusal::Field::Data:
        return QStringLiteral("%1: the scratchpad read back differs from the data written: at %2h wrote %3, "
                              "read %4 (%5 in "
                              "all); the page was not copied")
            .arg(page, hex(refusal.firstAddress, 4), hex(refusal.expected, 2), hex(refusal.got, 2),
                 plural(refusal.count, "byte differs", "bytes differ"));
    case Refusal::Field::CopyStatus:
        return QStringLiteral("%1the chip refused the copy: it answered %2h instead of AAh or 55h")
            .arg(page.isEmpty() ? QString() : page + QStringLiteral(": "), hex(refusal.got, 2));
    }
    return {};
}

} // namespace

QString describe(const LinkError& error, const QStringList& portsPresent)
{
    const QString port = QString::fromStdString(error.port);
    const QString reason = QString::fromStdString(error.systemReason);
    QString what;
    QString advice;
    switch (error.step) {
    case LinkError::Step::Open:
        switch (error.cause) {
        case LinkError::Cause::NoName:
            what = QStringLiteral("no port name given");
            break;
        case LinkError::Cause::NameTooLong:
            what = QStringLiteral("the port name %1 is longer than 99 characters").arg(port);
            break;
        case LinkError::Cause::NoPermission: {
            what = QStringLiteral("you may not open the port %1").arg(port);
            const std::optional<std::string> group =
                error.device ? link::groupGrantingAccess(*error.device) : std::nullopt;
            if (group) {
                advice = QStringLiteral("Add yourself to the group %1, which may use it: sudo usermod -aG %1 "
                                        "$USER, then log in again.")
                             .arg(QString::fromStdString(*group));
                break;
            }
            if (error.device)
                what += QStringLiteral(" (it belongs to %1:%2, mode %3)")
                            .arg(QString::fromStdString(error.device->owner),
                                 QString::fromStdString(error.device->group),
                                 QString::fromStdString(link::modeText(error.device->mode)));
            advice =
                QStringLiteral("Give access with a udev rule: put the line\n  %1\ninto %2, run\n  %3\n"
                               "and join the group dialout: sudo usermod -aG dialout $USER, then log in "
                               "again.")
                    .arg(QString::fromStdString(link::udevRuleFor(error.port)),
                         QString::fromLatin1(link::kUdevRuleFile), QString::fromLatin1(link::kUdevReload));
            break;
        }
        case LinkError::Cause::Busy:
            what = QStringLiteral("the port %1 is held by another program").arg(port);
            advice = QStringLiteral("Close that program and try again.");
            break;
        case LinkError::Cause::NotFound: {
            what = QStringLiteral("there is no port %1").arg(port);
            advice = portsPresent.isEmpty()
                         ? QStringLiteral("The system knows no serial port.")
                         : QStringLiteral("Ports present: %1.").arg(portsPresent.join(QStringLiteral(", ")));
            static const QRegularExpression com(QStringLiteral("^COM[0-9]+$"),
                                                QRegularExpression::CaseInsensitiveOption);
            const QString name = port.section(u'/', -1);
            if (com.match(name).hasMatch())
                advice += QStringLiteral(" %1 is a Windows name; on Linux serial ports are /dev/ttyUSB0, "
                                         "/dev/ttyACM0, /dev/ttyS0.")
                              .arg(name);
            break;
        }
        case LinkError::Cause::Other:
            what = QStringLiteral("cannot open the port %1").arg(port);
            break;
        }
        break;
    case LinkError::Step::ReadSettings:
        what = QStringLiteral("cannot read the line settings of %1").arg(port);
        break;
    case LinkError::Step::WriteSettings:
        what = QStringLiteral("cannot set the line settings of %1").arg(port);
        break;
    case LinkError::Step::Configure:
        what = QStringLiteral("the configuration packet could not be sent to the bridge");
        break;
    case LinkError::Step::Send:
        what = QStringLiteral("a packet could not be sent to the bridge");
        break;
    case LinkError::Step::Receive:
        what = QStringLiteral("the bridge did not answer within 1 s");
        break;
    }
    if (!reason.isEmpty())
        what += QStringLiteral(": ") + reason;
    QString text = QStringLiteral("link failure (%1): %2").arg(stepName(error.step), what);
    if (!advice.isEmpty())
        text += QStringLiteral(". ") + advice;
    return text;
}

QString describeFailure(const Result& result)
{
    switch (result.status) {
    case Result::Status::Ok:
        return {};
    case Result::Status::LinkFailed:
        return describe(result.linkError.value_or(LinkError::of(LinkError::Step::Receive)));
    case Result::Status::TwoOnes:
        return QStringLiteral("no device answered on the 1-Wire bus");
    case Result::Status::CrcError:
        return QStringLiteral("a ROM code failed its CRC check (a bad contact or a damaged chip)");
    case Result::Status::SearchInconsistent:
        return QStringLiteral("the search of the 1-Wire bus did not end: a ROM code came twice, or more "
                              "devices answered than a bus carries (a bad contact or a faulty bridge)");
    case Result::Status::Refused:
        return result.refusal ? describeRefusal(*result.refusal) : QStringLiteral("the chip refused");
    case Result::Status::NoDevice:
        return QStringLiteral("the chip does not answer: it is not on the 1-Wire bus");
    case Result::Status::Stopped:
        return QStringLiteral("stopped on request");
    }
    return {};
}

QJsonObject toJson(const LinkError& error)
{
    QJsonObject object{{QStringLiteral("step"), stepName(error.step)},
                       {QStringLiteral("cause"), causeName(error.cause)}};
    if (!error.port.empty())
        object[QStringLiteral("port")] = QString::fromStdString(error.port);
    if (!error.systemReason.empty())
        object[QStringLiteral("systemReason")] = QString::fromStdString(error.systemReason);
    if (error.device) {
        object[QStringLiteral("deviceOwner")] = QString::fromStdString(error.device->owner);
        object[QStringLiteral("deviceGroup")] = QString::fromStdString(error.device->group);
        object[QStringLiteral("deviceMode")] = QString::fromStdString(link::modeText(error.device->mode));
    }
    return object;
}

QJsonObject toJson(const Refusal& refusal)
{
    QJsonObject object{{QStringLiteral("field"), fieldName(refusal.field)},
                       {QStringLiteral("expected"), hex(refusal.expected, 2)},
                       {QStringLiteral("got"), hex(refusal.got, 2)},
                       {QStringLiteral("firstAddress"), hex(refusal.firstAddress, 4)},
                       {QStringLiteral("count"), refusal.count}};
    if (refusal.page)
        object[QStringLiteral("page")] = *refusal.page;
    if (refusal.field == Refusal::Field::TA1 || refusal.field == Refusal::Field::TA2 ||
        refusal.field == Refusal::Field::ES) {
        object[QStringLiteral("readBack")] = registersJson(refusal.readBack);
        object[QStringLiteral("wanted")] = registersJson(refusal.wanted);
    }
    return object;
}

QJsonObject failureJson(const Result& result)
{
    QJsonObject object{{QStringLiteral("outcome"), statusName(result.status)}};
    if (result.linkError)
        object[QStringLiteral("link")] = toJson(*result.linkError);
    if (result.refusal)
        object[QStringLiteral("refusal")] = toJson(*result.refusal);
    return object;
}

} // namespace orvalin::cli

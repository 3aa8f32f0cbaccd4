#include "app/window_texts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace orvalin::app::texts
{

namespace
{

QString hex(int value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString pageName(int page, int firstAddress, int pageSize)
{
    return QCoreApplication::translate("Orvalin", "Страница %1 (адреса %2h–%3h)")
        .arg(page)
        .arg(hex(firstAddress, 4), hex(firstAddress + pageSize - 1, 4));
}

QString refusalText(const onewire::Refusal& refusal)
{
    using Field = onewire::Refusal::Field;
    const int pageStart = refusal.page ? *refusal.page * refusal.pageSize : 0;
    const QString page = refusal.page ? pageName(*refusal.page, pageStart, refusal.pageSize) : QString();
    switch (refusal.field) {
    case Field::TA1:
    case Field::TA2:
    case Field::ES:
        return QCoreApplication::translate(
                   "Orvalin", "%1: устройство не приняло данные в блокнот — прочитаны TA1 %2, TA2 "
                              "%3, E/S %4, ожидались %5, %6, %7. Копирование не выполнялось.")
            .arg(page, hex(refusal.readBack.ta1, 2), hex(refusal.readBack.ta2, 2),
                 hex(refusal.readBack.es, 2), hex(refusal.wanted.ta1, 2), hex(refusal.wanted.ta2, 2),
                 hex(refusal.wanted.es, 2));
    case Field::Data:
        return QCoreApplication::translate("Orvalin",
                                           "%1: данные в блокноте отличаются от записанных — адрес %2h: "
                                           "записано %3, прочитано %4 (всего отличий: %5). Копирование не "
                                           "выполнялось.")
            .arg(page, hex(refusal.firstAddress, 4), hex(refusal.expected, 2), hex(refusal.got, 2))
            .arg(refusal.count);
    case Field::CopyStatus:
        if (refusal.page) {
            return QCoreApplication::translate("Orvalin",
                                               "%1: устройство не выполнило копирование блокнота в память — "
                                               "после E/S прочитан байт %2 вместо AA.")
                .arg(page, hex(refusal.got, 2));
        }
        return QCoreApplication::translate("Orvalin",
                                           "Устройство не выполнило копирование блокнота в память: после "
                                           "E/S прочитан байт %1 вместо AA или 55.")
            .arg(hex(refusal.got, 2));
    }
    return {};
}

} // namespace

bool windowsPortName(const QString& name)
{
    static const QRegularExpression com(QStringLiteral("^COM[0-9]+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    return com.match(name).hasMatch();
}

QString portLabel(const link::PortInfo& port)
{
    QStringList about;
    if (!port.description.empty())
        about << QString::fromStdString(port.description);
    if (!port.manufacturer.empty())
        about << QString::fromStdString(port.manufacturer);
    if (port.vendorId && port.productId)
        about << QStringLiteral("%1:%2")
                     .arg(*port.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(*port.productId, 4, 16, QLatin1Char('0'));
    if (!port.serialNumber.empty())
        about << QCoreApplication::translate("Orvalin", "серийный номер %1")
                     .arg(QString::fromStdString(port.serialNumber));
    const QString path = QString::fromStdString(port.path);
    return about.isEmpty() ? path : path + QStringLiteral(" — ") + about.join(QStringLiteral(", "));
}

QString captionError()
{
    return QCoreApplication::translate("Orvalin", "Error");
}
QString captionOk()
{
    return QCoreApplication::translate("Orvalin", "OK");
}

QString readDone()
{
    return QCoreApplication::translate("Orvalin", "Чтение завершено");
}
QString writeDone()
{
    return QCoreApplication::translate("Orvalin", "Запись завершена");
}
QString copyDone()
{
    return QCoreApplication::translate("Orvalin", "Копирование завершено");
}
QString scanDone()
{
    return QCoreApplication::translate("Orvalin", "Поиск завершён");
}

QString linkError(const link::LinkError& error)
{
    using Step = link::LinkError::Step;
    switch (error.step) {
    case Step::Open:
        return QCoreApplication::translate("Orvalin", "Ошибка открытия порта");
    case Step::ReadSettings:
        return QCoreApplication::translate("Orvalin", "Ошибка получения параметров порта");
    case Step::WriteSettings:
        return QCoreApplication::translate("Orvalin", "Ошибка установки параметров порта");
    case Step::Configure:
        return QCoreApplication::translate("Orvalin", "Ошибка настройки шлюза");
    case Step::Send:
        return QCoreApplication::translate("Orvalin", "Ошибка загрузки пакета");
    case Step::Receive:
        return QCoreApplication::translate("Orvalin", "Ошибка приёма пакета");
    }
    return {};
}

QString linkErrorDetail(const link::LinkError& error, const QStringList& portsPresent)
{
    using Cause = link::LinkError::Cause;
    const QString port = QString::fromStdString(error.port);
    const QString reason = QString::fromStdString(error.systemReason);
    QString detail;
    switch (error.cause) {
    case Cause::NoName:
        return QCoreApplication::translate("Orvalin", "Не указано имя порта.");
    case Cause::NameTooLong:
        return QCoreApplication::translate("Orvalin", "Имя порта длиннее 99 символов.");
    case Cause::NoPermission: {
        const std::optional<std::string> group =
            error.device ? link::groupGrantingAccess(*error.device) : std::nullopt;
        if (group) {
            detail = QCoreApplication::translate(
                         "Orvalin", "Нет прав на открытие %1. Добавьте себя в группу %2, которой "
                                    "принадлежит порт:\nsudo usermod -aG %2 $USER\nи войдите в "
                                    "систему заново.")
                         .arg(port, QString::fromStdString(*group));
            break;
        }
        detail =
            error.device
                ? QCoreApplication::translate("Orvalin", "Нет прав на открытие %1: порт принадлежит %2:%3, "
                                                         "права %4.")
                      .arg(port, QString::fromStdString(error.device->owner),
                           QString::fromStdString(error.device->group),
                           QString::fromStdString(link::modeText(error.device->mode)))
                : QCoreApplication::translate("Orvalin", "Нет прав на открытие %1.").arg(port);
        detail += u'\n' + QCoreApplication::translate(
                              "Orvalin", "Дайте доступ правилом udev: строка в %1\n%2\nзатем\n%3\n"
                                         "и войдите в группу dialout:\nsudo usermod -aG dialout "
                                         "$USER")
                              .arg(QString::fromLatin1(link::kUdevRuleFile),
                                   QString::fromStdString(link::udevRuleFor(error.port)),
                                   QString::fromLatin1(link::kUdevReload));
        break;
    }
    case Cause::Busy:
        detail = QCoreApplication::translate("Orvalin",
                                             "Порт %1 занят другой программой. Закройте её и подключитесь "
                                             "снова.")
                     .arg(port);
        break;
    case Cause::NotFound: {
        const QString present = portsPresent.isEmpty()
                                    ? QCoreApplication::translate("Orvalin", "система не знает ни одного")
                                    : portsPresent.join(QStringLiteral(", "));
        detail =
            QCoreApplication::translate("Orvalin", "Порта %1 нет. Порты в системе: %2.").arg(port, present);
        const QString name = port.section(u'/', -1);
        if (windowsPortName(name))
            detail += u' ' + QCoreApplication::translate("Orvalin", "%1 — имя порта в Windows; в Linux порты "
                                                                    "называются /dev/ttyUSB0, /dev/ttyACM0, "
                                                                    "/dev/ttyS0.")
                                 .arg(name);
        break;
    }
    case Cause::Other:
        break;
    }
    if (reason.isEmpty())
        return detail;
    const QString said = port.isEmpty() ? reason : port + QStringLiteral(": ") + reason;
    return detail.isEmpty() ? said : detail + QStringLiteral("\n(") + said + u')';
}

QString failure(const onewire::Result& result)
{
    using Status = onewire::Result::Status;
    switch (result.status) {
    case Status::Ok:
        return {};
    case Status::LinkFailed:
        return linkError(result.linkError.value_or(link::LinkError::of(link::LinkError::Step::Receive)));
    case Status::TwoOnes:
        return QCoreApplication::translate("Orvalin", "Ошибка, с шины считаны две единицы");
    case Status::CrcError:
        return QCoreApplication::translate("Orvalin", "Ошибка CRC");
    case Status::SearchInconsistent:
        return QCoreApplication::translate("Orvalin",
                                           "Ошибка поиска: шина отвечает непоследовательно (код ROM найден "
                                           "повторно или поиск не заканчивается). Проверьте подключение.");
    case Status::Refused:
        return result.refusal ? refusalText(*result.refusal) : QString();
    case Status::NoDevice:
        return QCoreApplication::translate("Orvalin", "Ошибка, устройство с выбранным ROM не отвечает");
    case Status::Stopped:
        return QCoreApplication::translate("Orvalin", "Операция остановлена");
    }
    return {};
}

QString chipNotProgrammed(const QString& romText, int family)
{
    return QCoreApplication::translate(
               "Orvalin", "Устройство %1 (семейство %2h) не поддерживается: программа работает с "
                          "DS24B33 (семейство 23h). Команда не выполнялась.")
        .arg(romText.trimmed(), hex(family, 2));
}

QString noDeviceSelected()
{
    return QCoreApplication::translate("Orvalin",
                                       "Ошибка, устройство не выбрано: выполните поиск и выберите ROM в "
                                       "списке (Select ROM)");
}

QString answersHeldBack(int delayMs, const QString& portName)
{
    QString device = portName.section(u'/', -1);
    if (device.isEmpty())
        device = QStringLiteral("ttyUSB0");
    return QCoreApplication::translate(
               "Orvalin",
               "Ответы шлюза приходят примерно на %1 мс позже, чем он их отправляет: их задерживает "
               "USB-адаптер последовательного порта (его таймер задержки). Все операции от этого "
               "идут медленнее.\n\nУстановите таймер задержки адаптера в 1 мс:\n"
               "• Linux: echo 1 | sudo tee /sys/bus/usb-serial/devices/%2/latency_timer "
               "(или правило udev, чтобы это сохранялось);\n"
               "• Windows: Диспетчер устройств, свойства порта, «Параметры порта», «Дополнительно», "
               "«Таймер задержки (мс)».")
        .arg(delayMs)
        .arg(device);
}

QString noRowSelected()
{
    return QCoreApplication::translate("Orvalin", "Не выбрана строка, содержащая ROM");
}

QString fieldNotHex(const QString& caption, const QString& text)
{
    return QCoreApplication::translate("Orvalin",
                                       "Поле %1 должно начинаться с двух шестнадцатеричных цифр (сейчас: "
                                       "«%2»). Ничего не отправлено.")
        .arg(caption, text);
}

QString viewByteNotHex(const QString& view, int offset)
{
    return QCoreApplication::translate("Orvalin", "%1: байт %2 не записан двумя шестнадцатеричными цифрами.")
        .arg(view)
        .arg(offset);
}

QString dataMemory()
{
    return QCoreApplication::translate("Orvalin", "Память данных");
}
QString scratchpad()
{
    return QCoreApplication::translate("Orvalin", "Блокнот");
}

QString fileNotOpened(const QString& name)
{
    return QCoreApplication::translate("Orvalin", "Не удалось открыть файл %1").arg(name);
}

QString fileNotSaved(const QString& name)
{
    return QCoreApplication::translate("Orvalin", "Не удалось сохранить файл %1. Прежний файл не изменён.")
        .arg(name);
}

QString overwriteCurrentFile()
{
    return QCoreApplication::translate("Orvalin", "Текущий файл будет перезаписан, продолжить?");
}

std::vector<ImageFileType> imageFileTypes()
{
    using files::ImageFormat;
    return {
        {QCoreApplication::translate("Orvalin", "Образы памяти (*.bin *.hex *.ihx *.srec *.s19 *.s28 *.s37 "
                                                "*.mot *.txt)"),
         std::nullopt},
        {QCoreApplication::translate("Orvalin", "Двоичный файл (*.bin)"), ImageFormat::Raw},
        {QCoreApplication::translate("Orvalin", "Intel HEX (*.hex *.ihx)"), ImageFormat::IntelHex},
        {QCoreApplication::translate("Orvalin", "Motorola S-record (*.srec *.s19 *.s28 *.s37 *.mot)"),
         ImageFormat::SRecord},
        {QCoreApplication::translate("Orvalin", "Шестнадцатеричный дамп (*.txt)"), ImageFormat::HexDump},
        {QCoreApplication::translate("Orvalin", "Все файлы (*)"), std::nullopt},
    };
}

QString imageFilter()
{
    QStringList filters;
    for (const ImageFileType& type : imageFileTypes())
        filters << type.filter;
    return filters.join(QStringLiteral(";;"));
}

QString imageFileTypeOf(files::ImageFormat format)
{
    for (const ImageFileType& type : imageFileTypes()) {
        if (type.format == format)
            return type.filter;
    }
    return {};
}

std::optional<files::ImageFormat> formatOfImageFileType(const QString& filter)
{
    for (const ImageFileType& type : imageFileTypes()) {
        if (type.filter == filter)
            return type.format;
    }
    return std::nullopt;
}

QString imageError(const files::ImageError& error)
{
    using Kind = files::ImageError::Kind;
    QString what;
    switch (error.kind) {
    case Kind::Syntax:
        what = QCoreApplication::translate("Orvalin", "строка не является записью формата");
        break;
    case Kind::Checksum:
        what = QCoreApplication::translate("Orvalin", "неверная контрольная сумма записи");
        break;
    case Kind::OutOfRange:
        what = QCoreApplication::translate("Orvalin", "адрес %1h вне памяти данных (0000h–01FFh)")
                   .arg(hex(error.address, 4));
        break;
    case Kind::Overlap:
        what = QCoreApplication::translate("Orvalin", "адрес %1h уже задан предыдущей записью")
                   .arg(hex(error.address, 4));
        break;
    case Kind::UnknownType:
        what = QCoreApplication::translate("Orvalin", "неизвестный тип записи");
        break;
    case Kind::NoEnd:
        what = QCoreApplication::translate("Orvalin", "нет записи конца файла — файл, возможно, обрезан");
        break;
    case Kind::AfterEnd:
        what = QCoreApplication::translate("Orvalin", "данные после записи конца файла");
        break;
    }
    if (error.line <= 0)
        return what;
    return QCoreApplication::translate("Orvalin", "Строка %1: %2").arg(error.line).arg(what);
}

QString backupSaved(const QString& path)
{
    return QCoreApplication::translate("Orvalin", "Прежнее содержимое памяти сохранено в %1").arg(path);
}

QString backupNotSaved(const QString& path)
{
    return QCoreApplication::translate("Orvalin",
                                       "Не удалось сохранить резервную копию памяти в %1. Запись не "
                                       "выполнялась.")
        .arg(path);
}

QString comparisonDiffers(int count, int firstAddress, const QString& other)
{
    return QCoreApplication::translate("Orvalin", "Отличий от «%1»: %2, первое — по адресу %3h")
        .arg(other)
        .arg(count)
        .arg(hex(firstAddress, 4));
}

QString comparisonEqual(const QString& other)
{
    return QCoreApplication::translate("Orvalin", "Совпадает с «%1»").arg(other);
}

QString workspaceName(int workspace)
{
    return QCoreApplication::translate("Orvalin", "Page %1").arg(workspace);
}

QString missingPicture(const QString& homePage)
{
    return QCoreApplication::translate("Orvalin", "Невозможно отобразить схему подключения,\n"
                                                  "(не найден файл картинки). Или подключайте\n"
                                                  "по даташиту, или скачайте полную версию\n"
                                                  "программы с сайта ") +
           homePage;
}

QString pictureNotLoaded(const QString& file)
{
    return QCoreApplication::translate("Orvalin", "Не удалось загрузить схему подключения %1").arg(file);
}

} // namespace orvalin::app::texts

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>Orvalin</name>
    <message>
        <location filename="../src/app/about_box.cpp" line="+121"/>
        <source>About Tessaloy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Бесплатная программа, демонстрирующая</source>
        <translation>A free program that demonstrates</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>возможности чтения/записи микросхем</source>
        <translation>reading and writing</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>EPROM с интерфейсом 1-Wire</source>
        <translation>1-Wire EPROM chips</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>с помощью</source>
        <translation>with the</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>шлюза Merrowgate</source>
        <translation>Merrowgate bridge</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../src/app/window_texts.cpp" line="+95"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/main_window_layout.cpp" line="+371"/>
        <source>Read Data Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Write Data Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Scan 1-Wire Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Read Scratchpad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Write Scratchpad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Copy Scratchpad to Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Founded:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Selected:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>TA1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>TA2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E/S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>EEPROM Data Memory:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>Scratchpad:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Select ROM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Open Data Memory...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save Data Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save Data Memory as...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Fast Reads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Back Up Before Writing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Write Only Changed Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Compare Data Memory With</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+11"/>
        <location filename="../src/app/window_texts.cpp" line="+316"/>
        <source>Page %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Index</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ROM Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serial port of the bridge: a name such as ttyUSB0, or a path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>End a read&apos;s pauses as soon as the bridge&apos;s answer has arrived; writes, resets and copies keep their full pauses.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Before Write Data Memory, read the memory and keep it in a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Write Data Memory reads the memory first and leaves alone the pages that already hold the view&apos;s bytes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../src/app/window_texts.cpp" line="-391"/>
        <source>Страница %1 (адреса %2h–%3h)</source>
        <translation>Page %1 (addresses %2h–%3h)</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>%1: устройство не приняло данные в блокнот — прочитаны TA1 %2, TA2 %3, E/S %4, ожидались %5, %6, %7. Копирование не выполнялось.</source>
        <translation>%1: the chip did not take the data into its scratchpad — read back TA1 %2, TA2 %3, E/S %4, expected %5, %6, %7. The page was not copied.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>%1: данные в блокноте отличаются от записанных — адрес %2h: записано %3, прочитано %4 (всего отличий: %5). Копирование не выполнялось.</source>
        <translation>%1: the scratchpad differs from the data written — address %2h: wrote %3, read %4 (differences in all: %5). The page was not copied.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1: устройство не выполнило копирование блокнота в память — после E/S прочитан байт %2 вместо AA.</source>
        <translation>%1: the chip did not copy the scratchpad to memory — after E/S it answered %2 instead of AA.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Устройство не выполнило копирование блокнота в память: после E/S прочитан байт %1 вместо AA или 55.</source>
        <translation>The chip did not copy the scratchpad to memory: after E/S it answered %1 instead of AA or 55.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>серийный номер %1</source>
        <translation>serial number %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Чтение завершено</source>
        <translation>Read complete</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Запись завершена</source>
        <translation>Write complete</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Копирование завершено</source>
        <translation>Copy complete</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Поиск завершён</source>
        <translation>Search complete</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ошибка открытия порта</source>
        <translation>The port could not be opened</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка получения параметров порта</source>
        <translation>The port&apos;s settings could not be read</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка установки параметров порта</source>
        <translation>The port&apos;s settings could not be set</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка настройки шлюза</source>
        <translation>The bridge could not be configured</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка загрузки пакета</source>
        <translation>A packet could not be sent</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка приёма пакета</source>
        <translation>No answer from the bridge</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Не указано имя порта.</source>
        <translation>No port name was given.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Имя порта длиннее 99 символов.</source>
        <translation>The port name is longer than 99 characters.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Нет прав на открытие %1. Добавьте себя в группу %2, которой принадлежит порт:
sudo usermod -aG %2 $USER
и войдите в систему заново.</source>
        <translation>You may not open %1. Add yourself to the group %2, which may use the port:
sudo usermod -aG %2 $USER
and log in again.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Нет прав на открытие %1: порт принадлежит %2:%3, права %4.</source>
        <translation>You may not open %1: the port belongs to %2:%3, mode %4.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Нет прав на открытие %1.</source>
        <translation>You may not open %1.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Дайте доступ правилом udev: строка в %1
%2
затем
%3
и войдите в группу dialout:
sudo usermod -aG dialout $USER</source>
        <translation>Give access with a udev rule: a line in %1
%2
then
%3
and join the group dialout:
sudo usermod -aG dialout $USER</translation>
    </message>
    <message>
        <location line="+146"/>
        <source>Образы памяти (*.bin *.hex *.ihx *.srec *.s19 *.s28 *.s37 *.mot *.txt)</source>
        <translation>Memory images (*.bin *.hex *.ihx *.srec *.s19 *.s28 *.s37 *.mot *.txt)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Двоичный файл (*.bin)</source>
        <translation>Binary (*.bin)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Intel HEX (*.hex *.ihx)</source>
        <translation>Intel HEX (*.hex *.ihx)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Motorola S-record (*.srec *.s19 *.s28 *.s37 *.mot)</source>
        <translation>Motorola S-record (*.srec *.s19 *.s28 *.s37 *.mot)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Шестнадцатеричный дамп (*.txt)</source>
        <translation>Hex dump (*.txt)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <location line="-144"/>
        <source>Порт %1 занят другой программой. Закройте её и подключитесь снова.</source>
        <translation>The port %1 is held by another program. Close it and connect again.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>система не знает ни одного</source>
        <translation>the system knows none</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Порта %1 нет. Порты в системе: %2.</source>
        <translation>There is no port %1. Ports present: %2.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 — имя порта в Windows; в Linux порты называются /dev/ttyUSB0, /dev/ttyACM0, /dev/ttyS0.</source>
        <translation>%1 is a Windows name; on Linux serial ports are /dev/ttyUSB0, /dev/ttyACM0, /dev/ttyS0.</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Ошибка, с шины считаны две единицы</source>
        <translation>Error: two ones read from the bus (no device answered)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка CRC</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ошибка поиска: шина отвечает непоследовательно (код ROM найден повторно или поиск не заканчивается). Проверьте подключение.</source>
        <translation>Search error: the bus answers inconsistently (a ROM code came twice, or the search does not end). Check the wiring.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Ошибка, устройство с выбранным ROM не отвечает</source>
        <translation>Error: the chip with the selected ROM does not answer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Операция остановлена</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Устройство %1 (семейство %2h) не поддерживается: программа работает с DS24B33 (семейство 23h). Команда не выполнялась.</source>
        <translation>The device %1 (family %2h) is not supported: the program works with the DS24B33 (family 23h). Nothing was done.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ошибка, устройство не выбрано: выполните поиск и выберите ROM в списке (Select ROM)</source>
        <translation>Error: no chip selected: scan the bus and select a ROM in the list (Select ROM)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Ответы шлюза приходят примерно на %1 мс позже, чем он их отправляет: их задерживает USB-адаптер последовательного порта (его таймер задержки). Все операции от этого идут медленнее.

Установите таймер задержки адаптера в 1 мс:
• Linux: echo 1 | sudo tee /sys/bus/usb-serial/devices/%2/latency_timer (или правило udev, чтобы это сохранялось);
• Windows: Диспетчер устройств, свойства порта, «Параметры порта», «Дополнительно», «Таймер задержки (мс)».</source>
        <translation>The bridge&apos;s answers arrive about %1 ms after it sends them: the USB serial adapter holds them back (its latency timer). Every operation is slower for it.

Set the adapter&apos;s latency timer to 1 ms:
• Linux: echo 1 | sudo tee /sys/bus/usb-serial/devices/%2/latency_timer (or a udev rule to keep it);
• Windows: Device Manager, the port&apos;s Properties, Port Settings, Advanced, Latency Timer (msec).</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Не выбрана строка, содержащая ROM</source>
        <translation>No row holding a ROM is selected</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Поле %1 должно начинаться с двух шестнадцатеричных цифр (сейчас: «%2»). Ничего не отправлено.</source>
        <translation>The field %1 must begin with two hex digits (it holds “%2”). Nothing was sent.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1: байт %2 не записан двумя шестнадцатеричными цифрами.</source>
        <translation>%1: byte %2 is not written as two hex digits.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Память данных</source>
        <translation>Data memory</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Блокнот</source>
        <translation>Scratchpad</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Не удалось открыть файл %1</source>
        <translation>The file %1 could not be opened</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Не удалось сохранить файл %1. Прежний файл не изменён.</source>
        <translation>The file %1 could not be saved. The old file is unchanged.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Текущий файл будет перезаписан, продолжить?</source>
        <translation>The current file will be overwritten. Go on?</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>строка не является записью формата</source>
        <translation>the line is not a record of the format</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>неверная контрольная сумма записи</source>
        <translation>the record&apos;s checksum does not add up</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>адрес %1h вне памяти данных (0000h–01FFh)</source>
        <translation>address %1h is outside the data memory (0000h–01FFh)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>адрес %1h уже задан предыдущей записью</source>
        <translation>address %1h was already given by an earlier record</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>неизвестный тип записи</source>
        <translation>a record type the format does not have</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>нет записи конца файла — файл, возможно, обрезан</source>
        <translation>no end-of-file record: the file may be cut short</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>данные после записи конца файла</source>
        <translation>data after the end-of-file record</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Строка %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Прежнее содержимое памяти сохранено в %1</source>
        <translation>The memory as it was is kept in %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Не удалось сохранить резервную копию памяти в %1. Запись не выполнялась.</source>
        <translation>The backup of the memory could not be saved in %1. Nothing was written.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Отличий от «%1»: %2, первое — по адресу %3h</source>
        <translation>Differences from “%1”: %2, the first at %3h</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Совпадает с «%1»</source>
        <translation>Equal to “%1”</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Невозможно отобразить схему подключения,
(не найден файл картинки). Или подключайте
по даташиту, или скачайте полную версию
программы с сайта </source>
        <translation>The connection diagram cannot be shown
(its picture file was not found). Either connect
by the datasheet, or download the full version
of the program from </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Не удалось загрузить схему подключения %1</source>
        <translation>The connection diagram %1 could not be loaded</translation>
    </message>
</context>
</TS>

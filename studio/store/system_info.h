// What the studio asks of the machine: processors, memory, the operating system's name and free disk space.
#pragma once

#include <QString>
#include <memory>
#include <variant>

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // The processors this process may run on.
    virtual int activeCores() const = 0;
    // In bytes.
    virtual quint64 physicalMemory() const = 0;
    virtual QString osVersion() const = 0;
    // Bytes available to the user on the volume holding path, or the system's reason why they are unknown.
    virtual std::variant<qint64, QString> freeSpace(const QString& path) const = 0;

    static std::shared_ptr<SystemInfo> host();
};

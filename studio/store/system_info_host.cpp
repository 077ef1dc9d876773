#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>

#include "store/system_info.h"

namespace {

class HostSystemInfo : public SystemInfo {
public:
    // Respects cpusets and taskset, unlike the count of installed processors.
    int activeCores() const override {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof(set), &set) != 0) return int(::sysconf(_SC_NPROCESSORS_ONLN));
        return CPU_COUNT(&set);
    }

    quint64 physicalMemory() const override {
        return quint64(::sysconf(_SC_PHYS_PAGES)) * quint64(::sysconf(_SC_PAGESIZE));
    }

    QString osVersion() const override {
        return QSysInfo::prettyProductName() + QStringLiteral(", Linux ") + QSysInfo::kernelVersion();
    }

    std::variant<qint64, QString> freeSpace(const QString& path) const override {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) {
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }
};

}  // namespace

std::shared_ptr<SystemInfo> SystemInfo::host() { return std::make_shared<HostSystemInfo>(); }

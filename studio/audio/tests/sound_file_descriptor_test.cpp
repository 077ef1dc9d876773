#include "audio/sound_file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A refused file leaves the caller's descriptor open: closing it again would close another thread's file.
TEST(SoundFileDescriptor, ARefusedFileLeavesTheCallersDescriptorOpen) {
    const QTemporaryDir temp;
    QFile file(temp.filePath(QStringLiteral("take.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.close();
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SF_INFO info{};
    EXPECT_EQ(SoundFileDescriptor::open(fd, SFM_READ, info), nullptr);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(::close(fd), 0);
}

}  // namespace

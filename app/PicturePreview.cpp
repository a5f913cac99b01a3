// SPDX-License-Identifier: MIT
#include "PicturePreview.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kReadLimit = 64 * 1024 * 1024;
constexpr int kSide = 176;

// The picture at path, or a null image. The file is checked again on the
// open descriptor, in case it was replaced in between; the descriptor is
// opened without blocking, so even a file that turned into a FIFO cannot
// make the program wait.
QImage readPicture(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > kReadLimit)
        return {};

    const QByteArray nativePath = QFile::encodeName(info.absoluteFilePath());
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0
        || status.st_size > kReadLimit) {
        ::close(fd);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QByteArray bytes = file.read(status.st_size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

PicturePreview::PicturePreview(QWidget* parent)
    : QLabel(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    setFixedSize(kSide, kSide);
    showFile(QString());
}

void PicturePreview::showFile(const QString& path)
{
    const QImage image = readPicture(path);
    if (image.isNull()) {
        setText(tr("(None)"));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize box = contentsRect().size() * ratio;
    QImage shown = image;
    if (image.width() > box.width() || image.height() > box.height())
        shown = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
}

// SPDX-License-Identifier: MIT
#pragma once
// The shared differences (Differences.h) for the window tests, which hold
// files as QByteArray and shots as QImage: "" when equal, otherwise the first
// place that differs, as a QString for QVERIFY2 and QCOMPARE.

#include "Differences.h"
#include "plot/Raster.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

inline QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The file's contents, or an empty array when it cannot be read.
inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

inline QString byteDifference(const QByteArray& actual, const QByteArray& expected)
{
    return QString::fromStdString(sg::testing::byteDifference(actual, expected));
}

// The saved file at path against the core's bytes.
inline QString fileDifference(const QString& path, const std::vector<std::uint8_t>& expected)
{
    return byteDifference(contentsOf(path), bytesOf(expected));
}

inline QString rasterDifference(const sg::Raster& actual, const sg::Raster& expected)
{
    return QString::fromStdString(sg::testing::rasterDifference(actual, expected));
}

// A shot against the raster, colours only (a shot's alpha says nothing), of
// the raster's size.
inline QString shotDifference(const QImage& shot, const sg::Raster& raster)
{
    if (shot.width() != raster.width() || shot.height() != raster.height())
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(shot.width())
            .arg(shot.height())
            .arg(raster.width())
            .arg(raster.height());
    return QString::fromStdString(sg::testing::pixelDifference(
        shot.width(), shot.height(),
        [&](int x, int y) { return std::uint32_t(shot.pixel(x, y)) & 0xffffffu; },
        [&](int x, int y) { return raster.pixel(x, y) & 0xffffffu; }));
}

// The same over the whole of a shot that may be larger or smaller than the
// raster: beyond the raster every pixel must be beyond (0xRRGGBB).
inline QString shotDifference(const QImage& shot, const sg::Raster& raster, std::uint32_t beyond)
{
    return QString::fromStdString(sg::testing::pixelDifference(
        shot.width(), shot.height(),
        [&](int x, int y) { return std::uint32_t(shot.pixel(x, y)) & 0xffffffu; },
        [&](int x, int y) { return (raster.contains(x, y) ? raster.pixel(x, y) : beyond) & 0xffffffu; }));
}

// SPDX-License-Identifier: MIT
#pragma once
// Bytes for comparing a saved file with what the core encodes: QCOMPARE on
// QByteArray says where two files differ.

#include <QByteArray>
#include <QFile>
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

#include "settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <string>
#include <windows.h>
#include <aclapi.h>
#include <io.h>
#else
#include <unistd.h>
#endif

const char *const kSettingsFileName = "Quorin.ini";

ProfileUpdate::ProfileUpdate(const QString &fileName)
    : m_fileName(fileName)
{
}

void ProfileUpdate::setValue(const QString &path, int value)
{
    m_entries.push_back({path, value});
}

QByteArray ProfileUpdate::apply(const QByteArray &original) const
{
    ProfileText text(original);
    return applyTo(text);
}

QByteArray ProfileUpdate::applyTo(ProfileText &text) const
{
    for (const Entry &e : m_entries)
        text.setValue(e.path, e.value);
    return text.contents();
}

namespace {

#ifdef Q_OS_WIN
// A new text renamed over the file would take the folder's default access list and lose what
// was given to the file itself (the installer lets ordinary users change Quorin.ini, which the
// folder does not): the file's own list is read before the save and put back after it.
class AccessList
{
public:
    explicit AccessList(const QString &fileName)
        : m_path(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()).toStdWString())
    {
        if (GetNamedSecurityInfoW(m_path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &m_dacl, nullptr, &m_descriptor) != ERROR_SUCCESS) {
            m_descriptor = nullptr;
            m_dacl = nullptr;
        }
    }
    ~AccessList() { LocalFree(m_descriptor); }
    AccessList(const AccessList &) = delete;
    AccessList &operator=(const AccessList &) = delete;

    // Best effort: a user without the right to change the list has written in place anyway.
    void restore() const
    {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (!m_dacl || !GetSecurityDescriptorControl(m_descriptor, &control, &revision))
            return;
        const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
            | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
        std::wstring path = m_path;
        SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT, what, nullptr, nullptr, m_dacl, nullptr);
    }

private:
    std::wstring m_path;
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;   // owns m_dacl
    PACL m_dacl = nullptr;
};
#endif

// The bytes of an existing file, read to its end; false with the reason when it cannot be.
bool readAll(QFileDevice &file, QByteArray *bytes, QString *error)
{
    *bytes = file.readAll();
    if (file.error() == QFileDevice::NoError)
        return true;
    *error = file.errorString();
    return false;
}

// The written bytes on the disk, not only in the system's cache: an in-place save has no old
// copy to fall back on.
bool syncToDisk(QFileDevice &file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return fsync(file.handle()) == 0 || errno == EINVAL;
#endif
}

// The bytes of a file, read to its end; false with the reason when it cannot be opened or read.
bool readFile(const QString &fileName, QByteArray *bytes, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return readAll(file, bytes, error);
}

// The bytes as the line model reads them; false with the reason for an encoding it does not
// handle, which is never written over.
bool readText(const QByteArray &bytes, ProfileText *text, QString *error)
{
    *text = ProfileText(bytes);
    if (text->isReadable())
        return true;
    *error = QCoreApplication::translate("AmendConfigFile", "不支持该文件的文本编码。");
    return false;
}

} // namespace

InPlaceResult rewriteInPlace(QFileDevice &file, const QByteArray &before, const QByteArray &after,
                             QString *error)
{
    const auto writeAll = [&file](const QByteArray &bytes) {
        return file.seek(0) && file.write(bytes) == bytes.size() && file.resize(bytes.size())
            && syncToDisk(file);
    };
    if (writeAll(after))
        return InPlaceResult::Written;
    // A failed flush to the disk sets errno only; Qt's error is for the other steps.
    *error = file.error() == QFileDevice::NoError ? QString::fromLocal8Bit(strerror(errno))
                                                  : file.errorString();
    file.unsetError();
    writeAll(before);
    // Only a read-back proves the old text is there again.
    file.unsetError();
    QByteArray now;
    QString ignored;
    if (file.seek(0) && readAll(file, &now, &ignored) && now == before)
        return InPlaceResult::Restored;
    return InPlaceResult::Damaged;
}

bool ProfileUpdate::save()
{
    m_error.clear();
    m_unchanged = true;
    const bool existed = QFile::exists(m_fileName);
    QByteArray original;
    ProfileText text;
    // Never replace a file whose other keys could not be read.
    if ((existed && !readFile(m_fileName, &original, &m_error))
        || !readText(original, &text, &m_error))
        return false;
    switch (saveThroughTemporaryFile(text, existed)) {
    case TemporaryFile::Saved:
        return true;
    case TemporaryFile::Failed:
        return false;
    case TemporaryFile::Refused:
        break;
    }
    // The folder refuses the temporary file. Where the file itself may be written (the
    // installation folder, in which only Quorin.ini is open to ordinary users), it is
    // rewritten in place: not atomic, but the only way such a user can save at all.
    return existed && saveInPlace();
}

// Atomic wherever the folder lets a temporary file be made beside the file. QSaveFile refuses
// an existing read-only file, and keeps the old file on any failure.
ProfileUpdate::TemporaryFile ProfileUpdate::saveThroughTemporaryFile(ProfileText &text, bool existed)
{
#ifdef Q_OS_WIN
    std::unique_ptr<AccessList> keep;
    if (existed)
        keep = std::make_unique<AccessList>(m_fileName);
#else
    Q_UNUSED(existed);
#endif
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        m_error = out.errorString();
        return TemporaryFile::Refused;
    }
    const QByteArray bytes = applyTo(text);
    if (out.write(bytes) != bytes.size()) {
        m_error = out.errorString();
        out.cancelWriting();
        return TemporaryFile::Failed;
    }
    if (!out.commit()) {
        m_error = out.errorString();
        return TemporaryFile::Failed;
    }
#ifdef Q_OS_WIN
    if (keep)
        keep->restore();
#endif
    return TemporaryFile::Saved;
}

// The file's own access list stays as it is.
bool ProfileUpdate::saveInPlace()
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_error = file.errorString();
        return false;
    }
    // The text is read again through the handle that writes it: whatever changed the file
    // since the first read is kept, not overwritten with the older text.
    QByteArray before;
    ProfileText text;
    if (!readAll(file, &before, &m_error) || !readText(before, &text, &m_error))
        return false;
    m_error.clear();
    switch (rewriteInPlace(file, before, applyTo(text), &m_error)) {
    case InPlaceResult::Written:
        return true;
    case InPlaceResult::Restored:
        return false;
    case InPlaceResult::Damaged:
        m_unchanged = false;
        return false;
    }
    return false;
}

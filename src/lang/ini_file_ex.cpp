/*
 * Keeps only a path and hands each lookup to ReadProfileString, so no file stays open between
 * calls.
 */
#include "lang/ini_file_ex.h"

#include "platform/ini.h"

namespace zeb {

CINIFileEx::CINIFileEx(QString path) : m_path(std::move(path)) {}

CINIFileEx::~CINIFileEx() = default;

QString CINIFileEx::GetString(const QString& section, const QString& key,
                              const QString& defaultText) const {
    return ReadProfileString(section, key, defaultText, m_path);
}

}  // namespace zeb

#pragma once
// One INI file, read through the platform's private-profile reader. Made for one lookup and
// dropped after it, so an edited file counts at the next lookup.

#include <QString>

namespace zeb {

class CINIFileEx {
  public:
    explicit CINIFileEx(QString path);
    virtual ~CINIFileEx();

    // The value of `key` in `section`, at most 260 characters; `defaultText` (cut likewise) when
    // the file, the section or the key is missing.
    QString GetString(const QString& section, const QString& key, const QString& defaultText) const;

  private:
    QString m_path;
};

}  // namespace zeb

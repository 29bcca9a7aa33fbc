/*
 * Decides which IDialogs object callers of Dialogs() reach, and completes file names typed without
 * an extension.
 */
#include "platform/dialogs.h"

#include "platform/qt_dialogs.h"

namespace zeb {

namespace {
IDialogs* g_installed = nullptr;  // user-interface thread only
}  // namespace

QString WithFilterExtension(const QString& path, const file_filter& filter) {
    const QString& pattern = filter.pattern;
    // Patterns such as "*" or "*.jpg *.jpeg" name no single extension to add.
    if (!pattern.startsWith(QStringLiteral("*.")) || pattern.size() < 3 ||
        pattern.indexOf(u'*', 1) >= 0 || pattern.contains(u'?') || pattern.contains(u' '))
        return path;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name.contains(u'.'))
        return path;
    // Dropping the star from "*.jpg" turns "shot" into "shot.jpg".
    return path + pattern.mid(1);
}

IDialogs& Dialogs() {
    static QtDialogs toolkit;
    return g_installed ? *g_installed : toolkit;
}

// Keeps only the address, so `dialogs` has to outlive this object; nested ones must end in reverse
// order.
ScopedDialogs::ScopedDialogs(IDialogs& dialogs) : m_previous(g_installed) {
    g_installed = &dialogs;
}

ScopedDialogs::~ScopedDialogs() {
    g_installed = m_previous;
}

}  // namespace zeb

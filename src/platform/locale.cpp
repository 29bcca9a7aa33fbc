#include "platform/locale.h"

#include <QSet>
#include <vector>

namespace zeb {

namespace {

// One piece of a Qt format string: a run of one field letter, or literal text.
struct format_token {
    bool field = false;
    QChar letter;  // field letter; 'A' for every AM/PM form
    int count = 0;
    QString literal;
};

int MaxRun(QChar letter) {
    switch (letter.unicode()) {
        case 'd':
        case 'M':
        case 'y':
            return 4;
        case 'z':
            return 3;
        case 't':
            return 1;
        default:
            return 2;
    }
}

bool IsQtField(QChar c, bool time) {
    const char16_t u = c.unicode();
    if (!time)
        return u == 'd' || u == 'M' || u == 'y';
    return u == 'h' || u == 'H' || u == 'm' || u == 's' || u == 'z' || u == 't';
}

void AppendLiteral(std::vector<format_token>& tokens, const QString& text) {
    if (!tokens.empty() && !tokens.back().field) {
        tokens.back().literal += text;
        return;
    }
    format_token token;
    token.literal = text;
    tokens.push_back(token);
}

void AppendField(std::vector<format_token>& tokens, QChar letter, int count) {
    format_token token;
    token.field = true;
    token.letter = letter;
    token.count = count;
    tokens.push_back(token);
}

// Length of the AM/PM marker at i ("AP", "ap", "A", "a"; "B", the day period some locales use in
// Qt's data, counts as one too), or 0.
int AmPmLength(const QString& f, qsizetype i) {
    const QChar c = f[i];
    if (c == u'B')
        return 1;
    if (c != u'A' && c != u'a')
        return 0;
    if (i + 1 < f.size() && (f[i + 1] == u'P' || f[i + 1] == u'p'))
        return 2;
    return 1;
}

// Quoted text: from the quote at i to its closing quote ('' inside stands for one quote).
qsizetype ReadQuoted(const QString& f, qsizetype i, QString& out) {
    ++i;
    while (i < f.size()) {
        if (f[i] == u'\'') {
            if (i + 1 < f.size() && f[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            return i + 1;
        }
        out += f[i++];
    }
    return i;
}

std::vector<format_token> Tokenize(const QString& f, bool time) {
    std::vector<format_token> tokens;
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar c = f[i];
        if (c == u'\'') {
            QString text;
            if (i + 1 < f.size() && f[i + 1] == u'\'') {
                text = QStringLiteral("'");
                i += 2;
            } else {
                i = ReadQuoted(f, i, text);
            }
            AppendLiteral(tokens, text);
            continue;
        }
        if (time) {
            if (const int n = AmPmLength(f, i)) {
                AppendField(tokens, u'A', 1);
                i += n;
                continue;
            }
        }
        if (IsQtField(c, time)) {
            int run = 1;
            while (i + run < f.size() && f[i + run] == c)
                ++run;
            for (int left = run; left > 0;) {
                const int n = std::min(left, MaxRun(c));
                AppendField(tokens, c, n);
                left -= n;
            }
            i += run;
            continue;
        }
        AppendLiteral(tokens, QString(c));
        ++i;
    }
    return tokens;
}

bool HasAmPm(const std::vector<format_token>& tokens) {
    for (const auto& t : tokens) {
        if (t.field && t.letter == u'A')
            return true;
    }
    return false;
}

// Tidies the literals around a removed field: the separator before milliseconds, brackets left
// empty and a doubled blank go.
void CloseGap(QString& before, QString* after, bool milliseconds) {
    if (milliseconds && (before.endsWith(u'.') || before.endsWith(u',')))
        before.chop(1);
    if (!after)
        return;
    const bool opened = before.endsWith(u'(') || before.endsWith(u'[');
    if (opened && (after->startsWith(u')') || after->startsWith(u']'))) {
        before.chop(1);
        after->remove(0, 1);
    }
    if (before.endsWith(u' ')) {
        while (after->startsWith(u' '))
            after->remove(0, 1);
    }
}

// Removes the time zone and milliseconds, which a picture cannot express.
void DropUnsupported(std::vector<format_token>& tokens) {
    std::vector<format_token> kept;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const format_token& t = tokens[i];
        if (!t.field || (t.letter != u't' && t.letter != u'z')) {
            kept.push_back(t);
            continue;
        }
        if (kept.empty() || kept.back().field)
            continue;
        const bool literalNext = i + 1 < tokens.size() && !tokens[i + 1].field;
        CloseGap(kept.back().literal, literalNext ? &tokens[i + 1].literal : nullptr,
                 t.letter == u'z');
        if (kept.back().literal.isEmpty())
            kept.pop_back();
    }
    // Literals on both sides of a removed field become one.
    tokens.clear();
    for (const format_token& t : kept) {
        if (t.field)
            tokens.push_back(t);
        else if (!t.literal.isEmpty())
            AppendLiteral(tokens, t.literal);
    }
}

// Blanks, and the comma that set off a dropped time zone ("h:mm:ss AP, t"), never begin or end
// a picture.
void TrimEnds(std::vector<format_token>& tokens) {
    auto separator = [](QChar c) { return c == u' ' || c == u','; };
    if (!tokens.empty() && !tokens.front().field) {
        QString& s = tokens.front().literal;
        while (!s.isEmpty() && separator(s.front()))
            s.remove(0, 1);
    }
    if (!tokens.empty() && !tokens.back().field) {
        QString& s = tokens.back().literal;
        while (!s.isEmpty() && separator(s.back()))
            s.chop(1);
    }
}

QString RenderLiteral(const QString& text) {
    bool quote = false;
    for (QChar c : text) {
        if (c.isLetter() || c == u'\'')
            quote = true;
    }
    if (!quote)
        return text;
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        out += c;
        if (c == u'\'')
            out += u'\'';
    }
    out += u'\'';
    return out;
}

QString Render(const std::vector<format_token>& tokens) {
    const bool twelveHour = HasAmPm(tokens);
    QString out;
    for (const auto& t : tokens) {
        if (!t.field) {
            out += RenderLiteral(t.literal);
        } else if (t.letter == u'A') {
            out += QStringLiteral("tt");
        } else if (t.letter == u'h') {
            // In Qt "h" is the 12-hour clock only when the format shows AM/PM.
            out += QString(t.count, twelveHour ? u'h' : u'H');
        } else {
            out += QString(t.count, t.letter);
        }
    }
    return out;
}

// Replaces every `from` outside quoted text with `to`, left to right, without overlaps.
QString ReplaceOutsideQuotes(const QString& picture, QStringView from, QStringView to) {
    QString out;
    bool quoted = false;
    qsizetype i = 0;
    while (i < picture.size()) {
        if (picture[i] == u'\'') {
            quoted = !quoted;
            out += picture[i++];
            continue;
        }
        if (!quoted && QStringView(picture).mid(i).startsWith(from)) {
            out += to;
            i += from.size();
            continue;
        }
        out += picture[i++];
    }
    return out;
}

bool IsLanguageName(QStringView word) {
    static const QSet<QString> names = [] {
        QSet<QString> all;
        for (int l = QLocale::Abkhazian; l <= QLocale::LastLanguage; ++l) {
            all.insert(QLocale::languageToString(QLocale::Language(l)));
        }
        return all;
    }();
    return names.contains(word.toString());
}

// Qt names variants "Norwegian Bokmal" or "Swiss German"; the system names put the language
// first and the variant in parentheses: "Norwegian (Bokmal)", "German (Swiss)".
QString WindowsStyleName(const QString& name) {
    const qsizetype first = name.indexOf(u' ');
    if (first < 0)
        return name;
    const qsizetype last = name.lastIndexOf(u' ');
    const QStringView lastWord = QStringView(name).mid(last + 1);
    if (IsLanguageName(lastWord)) {
        return lastWord.toString() + QStringLiteral(" (") + name.left(last) + u')';
    }
    return name.left(first) + QStringLiteral(" (") + name.mid(first + 1) + u')';
}

}  // namespace

QLocale SystemDefaultLocale() {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString PictureFromQtDateFormat(const QString& qtFormat) {
    auto tokens = Tokenize(qtFormat, false);
    TrimEnds(tokens);
    return Render(tokens);
}

QString PictureFromQtTimeFormat(const QString& qtFormat) {
    auto tokens = Tokenize(qtFormat, true);
    DropUnsupported(tokens);
    TrimEnds(tokens);
    return Render(tokens);
}

QString ShortDatePicture(const QLocale& locale) {
    return PictureFromQtDateFormat(locale.dateFormat(QLocale::ShortFormat));
}

QString TimePicture(const QLocale& locale) {
    // The long form is the one with seconds.
    return PictureFromQtTimeFormat(locale.timeFormat(QLocale::LongFormat));
}

QString EnglishLanguageName(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        return QStringLiteral("English");
    }
    return WindowsStyleName(QLocale::languageToString(locale.language()));
}

QString WidenYears(const QString& picture) {
    return ReplaceOutsideQuotes(picture, u"yy", u"yyyy");
}

QString WidenHours(const QString& picture) {
    return ReplaceOutsideQuotes(picture, u"h", u"hh");
}

}  // namespace zeb

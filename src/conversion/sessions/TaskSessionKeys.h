#pragma once
// The keys of a task file's section as a table: name, field and default, in
// the order they are written. Reading, writing and comparing a session walk
// the table, so a key can never be written and forgotten by the reader.
// Used by the session classes, and by the tests that walk their tables.

#include "conversion/sessions/KeyedTaskSession.h"
#include "conversion/sessions/SqlLineComments.h"
#include "platform/ini/IniFile.h"

#include <QString>
#include <type_traits>
#include <variant>
#include <vector>

enum class TTaskKeyKind {
  Text,    // a string as it is
  Sql,     // a statement or condition: line comments kept meaningful on one line
  Integer, // decimal text
  Boolean, // "1" or "0"
};

// An integer key held in a field of an enumeration type: the file holds its
// ordinal, and any integer read is kept as it is.
template <class S> struct TEnumField {
  qint32 (*Get)(const S &session);
  void (*Set)(S &session, qint32 value);
};

template <class T> struct TMemberOf;
template <class S, class E> struct TMemberOf<E S::*> {
  using Session = S;
  using Type = E;
};

template <auto Member> TEnumField<typename TMemberOf<decltype(Member)>::Session> EnumField() {
  using S = typename TMemberOf<decltype(Member)>::Session;
  using E = typename TMemberOf<decltype(Member)>::Type;
  static_assert(std::is_same_v<std::underlying_type_t<E>, qint32>);
  return {[](const S &session) { return qint32(session.*Member); },
          [](S &session, qint32 value) { session.*Member = E(value); }};
}

template <class S> struct TTaskKey {
  const char *Name;
  TTaskKeyKind Kind;
  std::variant<QString S::*, qint32 S::*, bool S::*, TEnumField<S>> Field;
  int Default = 0; // integers; booleans read non-zero as true
};

template <class S> qint32 TaskInteger(const TTaskKey<S> &key, const S &session) {
  if (const auto *member = std::get_if<qint32 S::*>(&key.Field))
    return session.**member;
  return std::get<TEnumField<S>>(key.Field).Get(session);
}

template <class S> void SetTaskInteger(const TTaskKey<S> &key, S &session, qint32 value) {
  if (const auto *member = std::get_if<qint32 S::*>(&key.Field))
    session.**member = value;
  else
    std::get<TEnumField<S>>(key.Field).Set(session, value);
}

template <class S> using TTaskKeys = std::vector<TTaskKey<S>>;

template <class S>
void WriteTaskKeys(const TTaskKeys<S> &keys, const S &session, TIniFile &ini,
                   const QString &section) {
  for (const TTaskKey<S> &key : keys) {
    const QString name = QLatin1String(key.Name);
    if (key.Kind == TTaskKeyKind::Integer)
      ini.WriteInteger(section, name, TaskInteger(key, session));
    else if (key.Kind == TTaskKeyKind::Boolean)
      ini.WriteBool(section, name, session.*std::get<bool S::*>(key.Field));
    else if (key.Kind == TTaskKeyKind::Sql)
      ini.WriteString(section, name,
                      ProtectLineComments(session.*std::get<QString S::*>(key.Field)));
    else
      ini.WriteString(section, name, session.*std::get<QString S::*>(key.Field));
  }
}

template <class S>
void ReadTaskKeys(const TTaskKeys<S> &keys, S &session, const TIniFile &ini,
                  const QString &section) {
  for (const TTaskKey<S> &key : keys) {
    const QString name = QLatin1String(key.Name);
    if (key.Kind == TTaskKeyKind::Integer)
      SetTaskInteger(key, session, ini.ReadInteger(section, name, key.Default));
    else if (key.Kind == TTaskKeyKind::Boolean)
      session.*std::get<bool S::*>(key.Field) = ini.ReadBool(section, name, key.Default != 0);
    else
      session.*std::get<QString S::*>(key.Field) = ini.ReadString(section, name);
  }
}

// What the text of a key reads back as after a save.
inline QString StoredTaskText(TTaskKeyKind kind, const QString &value) {
  return StoredIniText(kind == TTaskKeyKind::Sql ? ProtectLineComments(value) : value);
}

// Every key equal; with asStored, a's texts are taken as a save would store them.
template <class S>
bool SameTaskKeys(const TTaskKeys<S> &keys, const S &a, const S &b, bool asStored) {
  for (const TTaskKey<S> &key : keys) {
    if (key.Kind == TTaskKeyKind::Integer) {
      if (TaskInteger(key, a) != TaskInteger(key, b))
        return false;
    } else if (key.Kind == TTaskKeyKind::Boolean) {
      if (a.*std::get<bool S::*>(key.Field) != b.*std::get<bool S::*>(key.Field))
        return false;
    } else {
      const QString &valueA = a.*std::get<QString S::*>(key.Field);
      const QString &valueB = b.*std::get<QString S::*>(key.Field);
      if ((asStored ? StoredTaskText(key.Kind, valueA) : valueA) != valueB)
        return false;
    }
  }
  return true;
}

template <class S> void TKeyedTaskSession<S>::SaveToIni(const QString &fileName) const {
  const std::unique_ptr<TIniFile> ini = OpenForWrite(fileName);
  ini->Update([&] { WriteTaskKeys(S::Keys(), Self(), *ini, SectionName()); });
}

template <class S> void TKeyedTaskSession<S>::ReadFromIni(const TIniFile &ini) {
  ReadTaskKeys(S::Keys(), static_cast<S &>(*this), ini, SectionName());
}

template <class S> const S *TKeyedTaskSession<S>::SameKind(const TTaskSession &other) const {
  const auto *session = dynamic_cast<const S *>(&other);
  if (!session)
    RaiseInvalidSessionCast();
  return session;
}

template <class S> bool TKeyedTaskSession<S>::SameAs(const TTaskSession &other) const {
  return SameTaskKeys(S::Keys(), Self(), *SameKind(other), false);
}

template <class S> bool TKeyedTaskSession<S>::StoresAs(const TTaskSession &loaded) const {
  return SameTaskKeys(S::Keys(), Self(), *SameKind(loaded), true);
}

template <class S> std::unique_ptr<TTaskSession> TKeyedTaskSession<S>::CreateSame() const {
  auto session = std::make_unique<S>();
  session->SetRecentStore(RecentStore());
  return session;
}

template <class S> QString TKeyedTaskSession<S>::DescribeContent() const {
  return Self().DescribeSource() + QStringLiteral("\r\n") + Self().DescribeTarget();
}

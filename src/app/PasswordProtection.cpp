#include "app/PasswordProtection.h"

#include "app/Des.h"

#include <QCryptographicHash>

namespace {

// Derived anew at every call and never kept, as the stored texts of every
// earlier version were made with it.
QString KeyText() {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArrayLiteral("80716"), QCryptographicHash::Md5)
          .toHex()
          .left(8));
}

} // namespace

QString EncryptPassword(const QString &password) {
  return DesEncryptHex(password, KeyText());
}

QString DecryptPassword(const QString &storedText) {
  return DesDecryptHex(storedText, KeyText());
}

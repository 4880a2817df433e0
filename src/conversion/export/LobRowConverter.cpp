#include "conversion/export/LobRowConverter.h"

#include "conversion/export/LobOutput.h"
#include "conversion/loop/ConvertStatus.h"
#include "db/DBConnection.h"
#include "platform/data/PgReader.h"

void TLobRowConverter::OpenRows(TDBDictionary &dictionary, const QString &sql) {
  RecordCount = CountLobRows(dictionary, sql);
  Query = std::make_unique<TPgReader>(Connection().Pg(), sql);
}

void TLobRowConverter::Close() {
  HasRow = false;
  LobFieldRef = -1;
  TLobConverter::Close();
}

void TLobRowConverter::CountTotal() {
  Status().Total = RecordCount;
}

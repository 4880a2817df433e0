/*
 * Holds the source and target factory pointers in two file-level variables that every static
 * member reads or writes, and owns neither. Forget checks both, so a factory set as source and
 * target at once is cleared from both.
 */
#include "db/DBGlobalStore.h"

namespace {
TDBObjectFactory *SourceFactoryRef = nullptr;
TDBObjectFactory *TargetFactoryRef = nullptr;
} // namespace

TDBObjectFactory *TDBGlobalStore::SourceFactory() {
  return SourceFactoryRef;
}
TDBObjectFactory *TDBGlobalStore::TargetFactory() {
  return TargetFactoryRef;
}
void TDBGlobalStore::SetSourceFactory(TDBObjectFactory *factory) {
  SourceFactoryRef = factory;
}
void TDBGlobalStore::SetTargetFactory(TDBObjectFactory *factory) {
  TargetFactoryRef = factory;
}

bool TDBGlobalStore::HasDistinctSourceAndTarget() {
  return SourceFactoryRef && TargetFactoryRef && SourceFactoryRef != TargetFactoryRef;
}

void TDBGlobalStore::Forget(const TDBObjectFactory *factory) {
  if (SourceFactoryRef == factory)
    SourceFactoryRef = nullptr;
  if (TargetFactoryRef == factory)
    TargetFactoryRef = nullptr;
}

#pragma once
// The source and target database factories of the run, for the parts that
// must tell the two apart. In this program both are the one factory.

class TDBObjectFactory;

class TDBGlobalStore {
public:
  TDBGlobalStore() = delete;

  // Borrowed; null until set.
  static TDBObjectFactory *SourceFactory();
  static TDBObjectFactory *TargetFactory();
  static void SetSourceFactory(TDBObjectFactory *factory);
  static void SetTargetFactory(TDBObjectFactory *factory);

  // True only when both are set and differ.
  static bool HasDistinctSourceAndTarget();

  // Clears every reference to the factory; a factory calls it as it goes, so
  // that nothing reaches a freed factory through the store.
  static void Forget(const TDBObjectFactory *factory);
};

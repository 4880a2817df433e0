#pragma once
// "Create Table" of the database tree: gathers the dictionary, the SQL
// executor and a table creator of the database type from the factory, and
// runs the create-table dialog with them. The caller reloads its table list
// afterwards, whatever the outcome.

class TDBObjectFactory;

class TNewTableCreator {
public:
  // Borrowed; set before Execute.
  void SetDBObjectFactory(TDBObjectFactory *factory) { DBObjectFactory = factory; }
  // True when a table was created.
  bool Execute();

private:
  TDBObjectFactory *DBObjectFactory = nullptr;
};

#pragma once
// The test sshd of PGQ_SSH_*, and a host-key store of the test's own.

#include "SshTestSupport.h"
#include "platform/ssh/KnownHostsStore.h"
#include "platform/ssh/SshClient.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

class SshFixture : public ::testing::Test {
protected:
  void SetUp() override { Server = testenv::SshServer::FromEnv(); }

  TSshConnectParams Params(int port = 0) const {
    TSshConnectParams params;
    params.Host = Server.host;
    params.Port = port ? port : Server.port;
    params.UserName = Server.user;
    params.Password = Server.password;
    params.ConnectTimeoutMs = 10000;
    return params;
  }
  QString StoreFile() const { return Dir.File("config/PGQuenby/ssh_known_hosts"); }
  TKnownHostsStore Store() const { return TKnownHostsStore(StoreFile()); }
  // The store already holds the server's ed25519 key, under the given port.
  void TrustServer(int port = 0) const {
    Store().Add(Server.host, port ? port : Server.port, sshtest::ServerKeyBlob(Server, "ed25519"));
  }
  void Connect(TSshClient &client, int port = 0) {
    sshtest::TRecordingVerifier verifier(false);
    client.Connect(Params(port), Store(), &verifier);
  }

  testenv::SshServer Server;
  testenv::TempDir Dir;
};

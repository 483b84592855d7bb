#include "app/InstanceChannel.h"

#include <QLocalSocket>

namespace replivo {

InstanceChannel::InstanceChannel(QString path, QObject* owner) : QObject(owner), path_(std::move(path)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      // Any message means "show yourself"; nothing else is read from the peer.
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        peer->readAll();
        peer->disconnectFromServer();
        emit ShowRequested();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

bool InstanceChannel::Listen() {
  // Only the running copy holds the instance lock, so an existing socket is stale.
  QLocalServer::removeServer(path_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(path_);
}

bool InstanceChannel::AskToShow(const QString& path) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(2000)) return false;
  socket.write("show\n");
  socket.waitForBytesWritten(2000);
  socket.disconnectFromServer();
  return true;
}

}  // namespace replivo

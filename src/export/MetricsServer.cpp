// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP export: /metrics (Prometheus) and /readings.json from the latest completed cycle, on its own thread.
#include "MetricsServer.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <deque>

namespace {

constexpr std::uint16_t kDefaultPort = 9873;
// How often a request held for the first cycle looks for it.
constexpr int kFirstCyclePollMs = 10;

bool ParsePort(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct Response {
  int status;
  const char* reason;
  const char* contentType;
  std::string body;
};

QByteArray Serialise(const Response& r, bool withBody) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + ' ' + r.reason + "\r\nContent-Type: " + r.contentType +
                     "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
  QByteArray out(head.data(), static_cast<qsizetype>(head.size()));
  if (withBody) out.append(r.body.data(), static_cast<qsizetype>(r.body.size()));
  return out;
}

Response Plain(int status, const char* reason) {
  return {status, reason, "text/plain; charset=utf-8", std::string(reason) + "\n"};
}

}  // namespace

std::optional<ServeAddress> ParseServeAddress(std::string_view text, std::string& error) {
  ServeAddress where;
  if (text.empty()) return where;
  std::string_view host;
  std::string_view port;
  if (AllDigits(text)) {
    port = text;
  } else if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error = "missing ']' after the IPv6 address";
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        error = "expected ':PORT' after ']'";
        return std::nullopt;
      }
      port = rest.substr(1);
      if (port.empty()) {
        error = "missing port after ':'";
        return std::nullopt;
      }
    }
  } else if (const std::size_t colon = text.rfind(':');
             colon != std::string_view::npos && text.find(':') == colon) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) {
      error = "missing port after ':'";
      return std::nullopt;
    }
  } else {
    host = text;  // an address without a port (IPv4, or a bare IPv6 address)
  }
  if (!port.empty() && !ParsePort(port, where.port)) {
    error = "'" + std::string(port) + "' is not a port (0-65535)";
    return std::nullopt;
  }
  if (port.empty()) where.port = kDefaultPort;
  if (!host.empty()) {
    QHostAddress address;
    if (!address.setAddress(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())))) {
      error = "'" + std::string(host) + "' is not a numeric IP address";
      return std::nullopt;
    }
    where.address = address;
  }
  return where;
}

// Lives on the server's thread: the listening socket and the open connections.
class MetricsServer::Core : public QObject {
 public:
  Core(std::shared_ptr<const LatestSnapshot> latest, std::string version, Limits limits, std::atomic<int>& open)
      : open(open), latest_(std::move(latest)), version_(std::move(version)), limits_(limits) {}

  bool Listen(const ServeAddress& where, std::string& error, std::uint16_t& port) {
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(limits_.maxConnections);
    QObject::connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
    if (!server_->listen(where.address, where.port)) {
      error = server_->errorString().toStdString();
      return false;
    }
    port = server_->serverPort();
    return true;
  }

  void CloseAll() {
    if (server_) server_->close();
    waiting_.clear();
    const auto sockets = findChildren<QTcpSocket*>();
    for (QTcpSocket* socket : sockets) {
      socket->abort();
      delete socket;
    }
  }

  std::atomic<int>& open;  // shared with the owner, which reads it from other threads

 private:
  void Accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      // At the cap, the connection that has waited longest without a complete request makes
      // room: idle connections cannot lock out a client that asks at once.
      if (open.load() >= limits_.maxConnections && !EvictOldestWaiting()) {
        socket->abort();
        delete socket;
        continue;
      }
      socket->setParent(this);
      open.fetch_add(1);
      waiting_.push_back(socket);
      // The request head is read in at most this many bytes; Qt stops reading from the
      // kernel when its buffer is full, so a client that sends without end costs no memory.
      socket->setReadBufferSize(limits_.maxRequestBytes + 1);
      // One deadline from connection to the end of the answer, whatever the client does.
      auto* deadline = new QTimer(socket);
      deadline->setSingleShot(true);
      QObject::connect(deadline, &QTimer::timeout, socket, [this, socket] { Drop(socket); });
      deadline->start(limits_.timeoutMs);
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] { Drop(socket); });
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
    }
  }

  // Closes a connection once; it is deleted when control returns to the event loop.
  void Drop(QTcpSocket* socket) {
    if (socket->property("dropped").toBool()) return;
    socket->setProperty("dropped", true);
    open.fetch_sub(1);
    NoLongerWaiting(socket);
    socket->abort();
    socket->deleteLater();
  }

  bool EvictOldestWaiting() {
    while (!waiting_.empty()) {
      QPointer<QTcpSocket> oldest = waiting_.front();
      waiting_.pop_front();
      if (oldest && !oldest->property("dropped").toBool()) {
        Drop(oldest);
        return true;
      }
    }
    return false;
  }

  void NoLongerWaiting(QTcpSocket* socket) {
    const auto at = std::find(waiting_.begin(), waiting_.end(), socket);
    if (at != waiting_.end()) waiting_.erase(at);
  }

  void Read(QTcpSocket* socket) {
    if (socket->property("answered").toBool()) {
      socket->skip(socket->bytesAvailable());
      return;
    }
    QByteArray head = socket->property("head").toByteArray();
    head += socket->read(limits_.maxRequestBytes + 1 - head.size());
    qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) end = head.indexOf("\n\n");
    if (end < 0 && head.size() <= limits_.maxRequestBytes) {
      socket->setProperty("head", head);
      return;
    }
    socket->setProperty("head", QByteArray());
    socket->setProperty("answered", true);
    NoLongerWaiting(socket);
    const bool lineEnded = head.indexOf('\n') >= 0;
    if (end < 0) {
      Respond(socket, lineEnded ? Plain(431, "Request Header Fields Too Large") : Plain(414, "URI Too Long"), false);
      return;
    }
    const QByteArray line = head.left(head.indexOf('\n'));
    if (!latest_->Get()) {
      HoldForTheFirstCycle(socket, line);
      return;
    }
    bool headOnly = false;
    const Response response = Answer(line, headOnly);
    Respond(socket, response, headOnly);
  }

  void Respond(QTcpSocket* socket, const Response& response, bool headOnly) {
    socket->write(Serialise(response, !headOnly));
    socket->disconnectFromHost();  // after the answer is written; the deadline still holds
  }

  // A request that comes before the first cycle has completed (a scrape right after a start)
  // waits for it, so that it is answered with readings; after half the deadline it is answered
  // with what there is.
  void HoldForTheFirstCycle(QTcpSocket* socket, const QByteArray& line) {
    auto* poll = new QTimer(socket);
    auto* held = new QElapsedTimer;
    held->start();
    QObject::connect(poll, &QObject::destroyed, [held] { delete held; });
    QObject::connect(poll, &QTimer::timeout, socket, [this, socket, poll, line, held] {
      if (!latest_->Get() && held->elapsed() < limits_.timeoutMs / 2) return;
      poll->stop();
      if (socket->property("dropped").toBool()) return;
      bool headOnly = false;
      const Response response = Answer(line, headOnly);
      Respond(socket, response, headOnly);
    });
    poll->start(kFirstCyclePollMs);
  }

  Response Answer(QByteArray line, bool& headOnly) {
    if (line.endsWith('\r')) line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) return Plain(400, "Bad Request");
    const QByteArray& method = parts[0];
    QByteArray path = parts[1];
    if (const qsizetype query = path.indexOf('?'); query >= 0) path.truncate(query);
    if (method != "GET" && method != "HEAD") return Plain(405, "Method Not Allowed");
    headOnly = method == "HEAD";
    const std::shared_ptr<const ExportSnapshot> snapshot = latest_->Get();
    if (path == "/metrics") return {200, "OK", kPrometheusContentType, PrometheusText(snapshot.get(), version_)};
    if (path == "/readings.json") {
      if (!snapshot) return Plain(503, "Service Unavailable");
      return {200, "OK", "application/json", ReadingsJson(*snapshot)};
    }
    return Plain(404, "Not Found");
  }

  std::shared_ptr<const LatestSnapshot> latest_;
  std::string version_;
  Limits limits_;
  QTcpServer* server_ = nullptr;
  std::deque<QPointer<QTcpSocket>> waiting_;  // connected, no complete request yet; oldest first
};

// The server's thread: the core lives on its stack, so every object of the server is made, used
// and destroyed on this thread. Start and Stop meet it only through the mutex below, the atomic
// counter and QThread's quit and wait.
class MetricsServer::Worker : public QThread {
 public:
  Worker(MetricsServer& owner, ServeAddress where) : owner_(owner), where_(std::move(where)) {}

  // Waits until the server listens or has failed to; false with error set then.
  bool WaitListening(std::string& error, std::uint16_t& port) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return done_; });
    error = error_;
    port = port_;
    return ok_;
  }

 protected:
  void run() override {
    Core core(owner_.latest_, owner_.version_, owner_.limits_, owner_.open_);
    std::string error;
    std::uint16_t port = 0;
    const bool ok = core.Listen(where_, error, port);
    {
      // Notified under the lock: once Start has it back, this thread never touches them again.
      const std::lock_guard lock(mutex_);
      ok_ = ok;
      error_ = error;
      port_ = port;
      done_ = true;
      ready_.notify_all();
    }
    if (ok) exec();
    core.CloseAll();
  }

 private:
  MetricsServer& owner_;
  const ServeAddress where_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  bool ok_ = false;
  std::string error_;
  std::uint16_t port_ = 0;
};

MetricsServer::MetricsServer(std::shared_ptr<const LatestSnapshot> latest, std::string version, Limits limits)
    : latest_(std::move(latest)), version_(std::move(version)), limits_(limits) {}

MetricsServer::~MetricsServer() { Stop(); }

bool MetricsServer::Start(const ServeAddress& where, std::string& error) {
  if (thread_ != nullptr) {
    error = "already started";
    return false;
  }
  thread_ = new Worker(*this, where);
  thread_->setObjectName(QStringLiteral("varno-export"));
  thread_->start();
  std::uint16_t port = 0;
  const bool ok = thread_->WaitListening(error, port);
  port_.store(port);
  if (!ok) Stop();
  return ok;
}

int MetricsServer::OpenConnections() const { return open_.load(); }

void MetricsServer::Stop() {
  if (thread_ == nullptr) return;
  // A quit that comes before the thread's event loop has started is not kept: ask again.
  do {
    thread_->quit();
  } while (!thread_->wait(20));
  delete thread_;
  thread_ = nullptr;
}

ExportServerStart StartMetricsServer(std::string_view text, std::shared_ptr<const LatestSnapshot> latest,
                                     const std::string& version) {
  ExportServerStart result;
  const std::optional<ServeAddress> where = ParseServeAddress(text, result.error);
  if (!where) {
    result.outcome = ExportServerStart::Outcome::BadAddress;
    return result;
  }
  result.address = where->address.toString().toStdString();
  result.ipv6 = where->address.protocol() == QAbstractSocket::IPv6Protocol;
  result.port = where->port;
  auto server = std::make_unique<MetricsServer>(std::move(latest), version);
  if (!server->Start(*where, result.error)) {
    result.outcome = ExportServerStart::Outcome::CannotListen;
    return result;
  }
  result.port = server->Port();
  result.server = std::move(server);
  result.outcome = ExportServerStart::Outcome::Listening;
  return result;
}

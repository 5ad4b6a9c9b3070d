// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP export: /metrics (Prometheus) and /readings.json from the latest completed cycle, on its own thread.
#pragma once

#include <QHostAddress>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ExportServer.h"
#include "ReadingsExport.h"

// Where the export listens: --serve[=ADDRESS:PORT] and the Serve setting.
struct ServeAddress {
  QHostAddress address{QHostAddress::LocalHost};
  std::uint16_t port = 9873;
};

// "ADDRESS:PORT", "[IPv6]:PORT", "ADDRESS" (default port) or "PORT" (default address, the
// loopback). The address is a numeric IPv4 or IPv6 address, never a name to look up; port 0
// takes any free port. Empty text: the defaults. nullopt, with error set, for anything else.
std::optional<ServeAddress> ParseServeAddress(std::string_view text, std::string& error);

// Answers GET (and HEAD) /metrics and /readings.json with the latest snapshot, 404 for other
// paths, 405 for other methods; one request per connection. The cycle publishes a snapshot
// after each pass and the server only reads it: no request makes a cycle wait. Only a request
// that comes before the first cycle has completed waits for it (at most half the deadline, then
// it gets what there is: 503 for /readings.json), so the first answer after a start carries
// readings.
//
// A client gets limits.timeoutMs from its connection to the end of the answer, limits.maxRequestBytes for
// the request line and headers together, and at most limits.maxConnections are open at once: a
// new connection beyond that closes the oldest one that has not sent a complete request yet (or
// is itself closed unanswered when every open one is being answered).
class MetricsServer final : public ExportServer {
 public:
  struct Limits {
    int maxConnections = 64;
    int maxRequestBytes = 8192;
    int timeoutMs = 5000;
  };

  MetricsServer(std::shared_ptr<const LatestSnapshot> latest, std::string version, Limits limits);
  MetricsServer(std::shared_ptr<const LatestSnapshot> latest, std::string version)
      : MetricsServer(std::move(latest), std::move(version), Limits{}) {}
  ~MetricsServer() override;

  // Starts the server's thread and listens; false with error set when the address cannot be
  // bound. Call once.
  bool Start(const ServeAddress& where, std::string& error);
  // The port it listens on (the one chosen for port 0).
  std::uint16_t Port() const override { return port_.load(); }
  // Connections open now (any thread; for tests and measurements).
  int OpenConnections() const;
  // Closes every connection and ends the thread; safe to call more than once.
  void Stop() override;

  class Core;
  class Worker;

 private:
  std::shared_ptr<const LatestSnapshot> latest_;
  std::string version_;
  Limits limits_;
  Worker* thread_ = nullptr;
  std::atomic<std::uint16_t> port_{0};
  std::atomic<int> open_{0};
};

// The ExportServerStarter of the server above: ParseServeAddress, then Start.
ExportServerStart StartMetricsServer(std::string_view text, std::shared_ptr<const LatestSnapshot> latest,
                                     const std::string& version);

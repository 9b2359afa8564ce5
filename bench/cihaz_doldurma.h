#pragma once

// The sqlite3 script that fills the devices table of the devices page's benchmarks: `n`
// paired devices with a token and an address, every third with an account handle.

#include <QString>
#include <QTextStream>

namespace kavilo::bench {

inline QString cihazDoldurmaBetigi(int n) {
  QString s;
  QTextStream b(&s);
  b << "BEGIN;\n";
  for (int i = 0; i < n; ++i)
    b << "INSERT INTO cihazlar (cihaz_id, ad, guven_token, son_ip, kullanici_adi) VALUES ('c"
      << QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')) << "', 'Cihaz " << i << "', 't" << i << "', '10.0."
      << i / 200 << '.' << i % 200 << "', " << (i % 3 == 0 ? QStringLiteral("'kisi%1'").arg(i) : QStringLiteral("''"))
      << ");\n";
  b << "COMMIT;\n";
  b.flush();
  return s;
}

} // namespace kavilo::bench

// The casting tests' receiver: castv2's Server over TLS with the key and certificate the
// test made, answering from the script the test chose.
//
// stdout, one line each: "PORT <n>" once listening; {"baglandi":<id>} and {"kapandi":<id>}
// for each sender connection; {"m":{sourceId,destinationId,namespace,data}} for every
// message received; {"tamam":<seq>} once a command is done.
// stdin, one JSON object per line, each with "seq":
//   {"betik":"<name>"}                         the answers from now on (see `betikler`);
//   {"gonder":{"ns","kaynak","hedef","yuk"}}   one message to the latest connection;
//   {"kes":true}                               drops the latest connection at once.
const fs = require('fs');
const readline = require('readline');
const { Server } = require('castv2');
const hazir = require('./hazir');

const RX = 'urn:x-cast:com.google.cast.receiver';
const MEDYA = 'urn:x-cast:com.google.cast.media';
const HB = 'urn:x-cast:com.google.cast.tp.heartbeat';

// Optionally (arguments 3 and 4) the address and port to listen on (default: loopback, a free port).
const [keyFile, certFile, dinlenen = '127.0.0.1', dinlenenPort = '0'] = process.argv.slice(2);
const server = new Server({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) });
let sonIstemci = null;

const yaz = (o) => process.stdout.write(JSON.stringify(o) + '\n');

function aliciDurumu(uygulamalar, seviye, istek) {
  const o = { type: 'RECEIVER_STATUS', status: { applications: uygulamalar, volume: { level: seviye } } };
  if (istek !== undefined) o.requestId = istek;
  return JSON.stringify(o);
}

function medyaDurumu(oturum, durum, istek, bosNedeni, zaman) {
  const giris = { mediaSessionId: oturum, playerState: durum, currentTime: zaman || 0 };
  if (bosNedeni) giris.idleReason = bosNedeni;
  const o = { type: 'MEDIA_STATUS', status: [giris] };
  if (istek !== undefined) o.requestId = istek;
  return JSON.stringify(o);
}

// One received message: `c` answers from its destination to its sender, `gonder` sends
// from any source to the sender, `kes` drops the connection.
function baglam(clientId, sourceId, destinationId) {
  return {
    c: (ns, yuk) => server.send(clientId, destinationId, sourceId, ns, yuk),
    gonder: (ns, kaynak, yuk) => server.send(clientId, kaynak, sourceId, ns, yuk),
    kes: () => {
      const istemci = server.clients[clientId];
      if (istemci) istemci.socket.destroy();
    },
  };
}

const uygulama = (appId, transportId) => ({ appId, sessionId: 's', transportId });

// The default media player: PING gets PONG, LAUNCH its RECEIVER_STATUS (transport
// "web-1"), LOAD plays as media session 1, GET_STATUS reports 2.5 s played.
function oyuncu(b, ns, y) {
  const istek = y.requestId;
  switch (y.type) {
    case 'PING':
      if (ns === HB) b.c(ns, '{"type":"PONG"}');
      break;
    case 'LAUNCH':
      b.c(RX, aliciDurumu([{ appId: 'CC1AD845', sessionId: 's-1', transportId: 'web-1' }], 1.0, istek));
      break;
    case 'LOAD':
      b.c(MEDYA, medyaDurumu(1, 'PLAYING', istek));
      break;
    case 'GET_STATUS':
      b.c(MEDYA, medyaDurumu(1, 'PLAYING', istek, null, 2.5));
      break;
    case 'PAUSE':
      b.c(MEDYA, medyaDurumu(1, 'PAUSED', istek));
      break;
    case 'PLAY':
      b.c(MEDYA, medyaDurumu(1, 'PLAYING', istek));
      break;
  }
}

const betikler = {
  oyuncu,
  sessiz: () => {},
  // Empty applications, then another app, then the default media player on "web-7".
  uc_uygulama: (b, ns, y) => {
    if (y.type !== 'LAUNCH') return oyuncu(b, ns, y);
    b.gonder(RX, 'receiver-0', aliciDurumu([], 1.0));
    b.gonder(RX, 'receiver-0', aliciDurumu([uygulama('E8C28D3C', 'backdrop')], 1.0));
    b.gonder(RX, 'receiver-0', aliciDurumu([uygulama('CC1AD845', 'web-7')], 0.3));
  },
  // The first LOAD: its session 4 goes idle and a bare LOAD_FAILED names its request;
  // the next: session 4 still reports an error, then session 5 plays.
  ilk_load_basarisiz: (b, ns, y) => {
    if (y.type !== 'LOAD') return oyuncu(b, ns, y);
    if (y.requestId === 1) {
      b.c(MEDYA, medyaDurumu(4, 'IDLE', y.requestId));
      b.c(MEDYA, JSON.stringify({ type: 'LOAD_FAILED', requestId: y.requestId, reason: 'CODEC' }));
    } else {
      b.c(MEDYA, medyaDurumu(4, 'IDLE', undefined, 'ERROR'));
      b.c(MEDYA, medyaDurumu(5, 'PLAYING', y.requestId));
    }
  },
  // Every LOAD ends at once as FINISHED, without a request id.
  load_bitti: (b, ns, y) => {
    if (y.type !== 'LOAD') return oyuncu(b, ns, y);
    b.c(MEDYA, medyaDurumu(3, 'IDLE', undefined, 'FINISHED'));
  },
  // A LOAD drops the connection.
  load_keser: (b, ns, y) => {
    if (y.type === 'LOAD') b.kes();
  },
  // Every LOAD is refused by a LOAD_FAILED naming its request.
  load_reddeder: (b, ns, y) => {
    if (y.type !== 'LOAD') return oyuncu(b, ns, y);
    b.c(MEDYA, JSON.stringify({ type: 'LOAD_FAILED', requestId: y.requestId, reason: 'INVALID' }));
  },
  // Every LOAD goes unanswered.
  load_sessiz: (b, ns, y) => {
    if (y.type !== 'LOAD') return oyuncu(b, ns, y);
  },
};
let betik = oyuncu;

server.on('message', (clientId, sourceId, destinationId, namespace, data) => {
  const text = Buffer.isBuffer(data) ? data.toString('utf8') : String(data);
  yaz({ m: { sourceId, destinationId, namespace, data: text } });
  let y = {};
  try {
    y = JSON.parse(text) || {};
  } catch (e) {}
  betik(baglam(clientId, sourceId, destinationId), namespace, y);
});
server.on('error', (e) => console.log('ERROR ' + e.message));

function komut(satir) {
  let k;
  try {
    k = JSON.parse(satir);
  } catch (e) {
    console.log('ERROR komut: ' + satir);
    return;
  }
  if (k.betik !== undefined) {
    if (!betikler[k.betik]) console.log('ERROR betik yok: ' + k.betik);
    else betik = betikler[k.betik];
  }
  if (k.gonder && sonIstemci && server.clients[sonIstemci]) {
    const g = k.gonder;
    server.send(sonIstemci, g.kaynak, g.hedef, g.ns, g.yuk);
  }
  if (k.kes && sonIstemci && server.clients[sonIstemci]) server.clients[sonIstemci].socket.destroy();
  yaz({ tamam: k.seq });
}

hazir(() =>
  server.listen(Number(dinlenenPort), dinlenen, () => {
    server.server.on('secureConnection', (socket) => {
      // castv2 names a client by its address and port.
      const id = socket.remoteAddress + ':' + socket.remotePort;
      sonIstemci = id;
      yaz({ baglandi: id });
      socket.once('close', () => yaz({ kapandi: id }));
    });
    console.log('PORT ' + server.server.address().port);
    readline.createInterface({ input: process.stdin }).on('line', komut);
    process.stdin.on('end', () => process.exit(0));
  })
);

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
const net = require('net');
const os = require('os');
const path = require('path');
const readline = require('readline');
const { spawn } = require('child_process');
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
    istemci: clientId,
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

// The player that plays: a LOAD answers BUFFERING and hands its contentId to mpv (started
// paused, driven over its IPC socket). mpv's playback time going past 0 reports PLAYING,
// its end of file IDLE/FINISHED, any other end IDLE/ERROR. GET_STATUS reports the latest.
let oynatici = null;
// Media sessions are numbered per receiver, so a failed attempt's session stays apart.
let sonOturum = 0;

function oynat(b, y) {
  if (oynatici && oynatici.mpv) oynatici.mpv.kill('SIGKILL');
  const o = { no: ++sonOturum, durum: 'BUFFERING', zaman: 0, bosNedeni: null, bitti: false, mpv: null };
  oynatici = o;
  b.c(MEDYA, medyaDurumu(o.no, 'BUFFERING', y.requestId));
  // `neden`: why the player ended in error, on stderr for the test's output.
  const bildir = (durum, bosNedeni, neden) => {
    if (o.bitti || oynatici !== o) return;
    if (bosNedeni === 'ERROR') process.stderr.write('alici: IDLE/ERROR (' + neden + ')\n');
    o.durum = durum;
    o.bosNedeni = bosNedeni;
    o.bitti = durum === 'IDLE';
    b.c(MEDYA, medyaDurumu(o.no, durum, undefined, bosNedeni, o.zaman));
  };
  const klasor = fs.mkdtempSync(path.join(os.tmpdir(), 'alici-mpv-'));
  const soket = path.join(klasor, 'ipc');
  const adres = String((y.media || {}).contentId || '');
  o.mpv = spawn(
    'mpv',
    ['--no-config', '--vo=null', '--ao=null', '--pause', '--idle=no', '--msg-level=all=error',
     '--input-ipc-server=' + soket, '--', adres],
    { stdio: ['ignore', 'ignore', 'inherit'] }
  );
  let sonaErdi = false;
  o.mpv.on('error', (e) => bildir('IDLE', 'ERROR', 'mpv not started: ' + e.message));
  o.mpv.on('exit', (kod) => {
    fs.rmSync(klasor, { recursive: true, force: true });
    // The end-file event may not reach the socket before mpv quits; its exit code says it.
    if (!sonaErdi)
      bildir('IDLE', kod === 0 && o.durum === 'PLAYING' ? 'FINISHED' : 'ERROR', 'mpv exit ' + kod + ' while ' + o.durum);
  });
  let deneme = 0;
  const baglan = () => {
    if (o.bitti) return;
    const s = net.createConnection(soket);
    let tampon = '';
    s.on('error', () => {
      if (++deneme < 400) setTimeout(baglan, 50);
      else bildir('IDLE', 'ERROR', 'no IPC socket');
    });
    s.on('connect', () => {
      s.write('{"command":["observe_property",1,"playback-time"]}\n');
      s.write('{"command":["set_property","pause",false]}\n');
    });
    s.on('data', (veri) => {
      tampon += veri.toString('utf8');
      let i;
      while ((i = tampon.indexOf('\n')) >= 0) {
        const satir = tampon.slice(0, i);
        tampon = tampon.slice(i + 1);
        let olay = {};
        try {
          olay = JSON.parse(satir) || {};
        } catch (e) {}
        if (olay.event === 'property-change' && olay.name === 'playback-time' && olay.data > 0) {
          o.zaman = olay.data;
          if (o.durum !== 'PLAYING') bildir('PLAYING');
        } else if (olay.event === 'end-file' && olay.reason !== 'redirect') {
          // ("redirect": mpv read the URL as a playlist and goes on with its entries.)
          sonaErdi = true;
          bildir('IDLE', olay.reason === 'eof' && o.durum === 'PLAYING' ? 'FINISHED' : 'ERROR', 'end-file ' + satir + ' while ' + o.durum);
        }
      }
    });
  };
  baglan();
}

function oynatan(b, ns, y) {
  if (y.type === 'LOAD') return oynat(b, y);
  if (y.type === 'GET_STATUS' && ns === MEDYA && oynatici)
    return b.c(MEDYA, medyaDurumu(oynatici.no, oynatici.durum, y.requestId, oynatici.bosNedeni, oynatici.zaman));
  return oyuncu(b, ns, y);
}

// Each connection's first LOAD is refused (LOAD_FAILED, reason CODEC); later ones play.
const reddedilenler = new Set();
function ilki_reddedilen_oynatan(b, ns, y) {
  if (y.type === 'LOAD' && !reddedilenler.has(b.istemci)) {
    reddedilenler.add(b.istemci);
    b.c(MEDYA, medyaDurumu(++sonOturum, 'IDLE', y.requestId));
    return b.c(MEDYA, JSON.stringify({ type: 'LOAD_FAILED', requestId: y.requestId, reason: 'CODEC' }));
  }
  return oynatan(b, ns, y);
}

process.on('exit', () => {
  if (oynatici && oynatici.mpv) oynatici.mpv.kill('SIGKILL');
});

const betikler = {
  oyuncu,
  oynatan,
  ilki_reddedilen_oynatan,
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

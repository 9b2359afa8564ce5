// An independent peer of the internet sync for the tests: werift's WebRTC stack speaking
// the sessions' signals and the data channels' wire literally, as either side, behind a
// `kavilo-ag` in `kopru` mode (which registers with kavilo-sunucu and relays
// `webrtc_sinyal` as JSON lines on its standard input and output).
//
//   node es.js --ag KAVILO_AG --ev HOME --rol istemci|sunucu --token T [--boyut N]
//
// (KAVILO_SINYAL_URL and KAVILO_SINYAL_CA in the environment, passed on to kavilo-ag.)
// Standard output: one JSON object a line, each with "olay":
//   hazir   {cihazId}             registered; the test then writes "basla KARSI_ID"
//   basladi                       the role runs (its signal listener is in place)
//   denetim {ad, tamam, ayrinti}  one check of the script (istemci role)
//   istek   {tip, kanal, boyut}   a request served (sunucu role)
//   bitti   {hatalar}             the script is over (istemci role)
//
// istemci: opens a session to the other side (after offers and candidates it is to
// drop), four channels "senkron0".."senkron3" and one of an unknown label, and sends
// what the side is to refuse (requests before
// authentication, senkron_auth without a token, with a number or another's token, a frame
// before authentication, a 1 MiB text, bad frame streams, nine open messages, text
// without istekId, an unknown tip, binary data) around what it is to serve (senkron_auth,
// a 50 MiB echo in frames), each answer checked.
// sunucu: serves the other side's offers (sending its answer again, and a bad one, once
// the exchange is over), answers senkron_auth by the token and echoes `yanki`; around
// every answer it sends what the asking side is to drop (answers with a
// foreign istekId, a refusal of a channel's senkron_auth on another channel, bad frames,
// text without istekId, an unknown tip, binary data without a request).

"use strict";

const { spawn } = require("child_process");
const readline = require("readline");
const { RTCPeerConnection } = require("werift");

const arg = (ad, varsayilan) => {
  const i = process.argv.indexOf("--" + ad);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : varsayilan;
};
const AG = arg("ag");
const EV = arg("ev");
const ROL = arg("rol", "istemci");
const TOKEN = arg("token", "");
const BOYUT = Number(arg("boyut", String(50 * 1024 * 1024)));

// Frames: each under the channel's limit (64 KiB here).
const SINIR = 65536;
const HAM_PARCA = 48000; // 64,000 Base64 characters a frame
let mesajSayaci = 1;

const yaz = (o) => process.stdout.write(JSON.stringify(o) + "\n");
const uyu = (ms) => new Promise((r) => setTimeout(r, ms));

// ------------------------------------------------------------------ the bridge

let karsi = null; // the other side's device id
let kopru = null;
const sinyalDinleyicileri = [];

function kopruBaslat() {
  return new Promise((tamam, hata) => {
    kopru = spawn(AG, ["--ev", EV], { stdio: ["pipe", "pipe", "inherit"] });
    kopru.on("exit", (k) => {
      if (k !== 0 && k !== null) process.stderr.write(`es: kavilo-ag çıktı (${k})\n`);
    });
    const rl = readline.createInterface({ input: kopru.stdout });
    rl.on("line", (satir) => {
      let o;
      try {
        o = JSON.parse(satir);
      } catch (e) {
        return;
      }
      if (o.olay === "hazir") kopru.stdin.write("kopru\n");
      else if (o.olay === "kopru") (o.bagli ? tamam : hata)(o.cihazId);
      else if (o.olay === "sinyal") for (const f of sinyalDinleyicileri) f(o.gonderenCihazId, o.veri);
    });
  });
}

function sinyalGonder(veri) {
  kopru.stdin.write(JSON.stringify({ hedefCihazId: karsi, veri }) + "\n");
}

// ------------------------------------------------------------------ messages

function parcala(metin) {
  const bayt = Buffer.from(metin, "utf8");
  if (bayt.length <= SINIR) return [metin];
  const id = mesajSayaci++;
  const toplam = Math.ceil(bayt.length / HAM_PARCA);
  const c = [];
  for (let i = 0; i < toplam; ++i) {
    const veri = bayt.subarray(i * HAM_PARCA, (i + 1) * HAM_PARCA).toString("base64");
    c.push(`{"tip":"mesaj_parcasi","mesajId":${id},"sira":${i},"toplam":${toplam},"veri":"${veri}"}`);
  }
  return c;
}

// Sends a text (in frames when over the limit), waiting while over 1 MiB is queued.
async function gonder(kanal, metin) {
  kanal.bufferedAmountLowThreshold = 256 * 1024;
  for (const p of parcala(metin)) {
    while (kanal.bufferedAmount > 1024 * 1024 && kanal.readyState === "open")
      await new Promise((r) => {
        const z = setTimeout(r, 50);
        kanal.bufferedAmountLow.once(() => {
          clearTimeout(z);
          r();
        });
      });
    if (kanal.readyState !== "open") return false;
    kanal.send(p);
  }
  return true;
}

// Reassembles frames per channel; calls `f(nesne)` for each whole JSON object.
function dinle(kanal, f, ikili) {
  const acik = new Map();
  kanal.onMessage.subscribe((m) => {
    if (typeof m !== "string") {
      if (ikili) ikili(m);
      return;
    }
    let o;
    try {
      o = JSON.parse(m);
    } catch (e) {
      return;
    }
    if (o && o.tip === "mesaj_parcasi") {
      const a = acik.get(o.mesajId) || [];
      a.push(Buffer.from(o.veri, "base64"));
      if (o.sira + 1 < o.toplam) {
        acik.set(o.mesajId, a);
        return;
      }
      acik.delete(o.mesajId);
      try {
        o = JSON.parse(Buffer.concat(a).toString("utf8"));
      } catch (e) {
        return;
      }
    }
    if (o && typeof o === "object") f(o);
  });
}

function baglantiYap() {
  const pc = new RTCPeerConnection({ iceServers: [] });
  pc.onIceCandidate.subscribe((c) => {
    if (!c) return;
    const j = c.toJSON();
    sinyalGonder({
      asama: "senkron_aday",
      candidate: { candidate: j.candidate, sdpMid: j.sdpMid ?? "0", sdpMLineIndex: j.sdpMLineIndex ?? 0 },
    });
  });
  return pc;
}

async function adayEkle(pc, veri) {
  const c = veri.candidate;
  if (!c || typeof c.candidate !== "string" || c.candidate === "") return;
  try {
    await pc.addIceCandidate({ candidate: c.candidate, sdpMid: c.sdpMid, sdpMLineIndex: c.sdpMLineIndex });
  } catch (e) {
    // a candidate of the other session, or one before the description
  }
}

// ------------------------------------------------------------------ the asking side

// One channel of the asking side: its answers by istekId, and everything it got.
class Kanal {
  constructor(pc, etiket) {
    this.etiket = etiket;
    this.dc = pc.createDataChannel(etiket, { ordered: true, protocol: "sctp" });
    this.bekleyen = new Map();
    this.gelenler = [];
    this.acildi = new Promise((r) => {
      this.dc.stateChanged.subscribe((d) => {
        if (d === "open") r(true);
      });
    });
    dinle(this.dc, (o) => {
      this.gelenler.push(o);
      const b = this.bekleyen.get(o.istekId);
      if (b) {
        this.bekleyen.delete(o.istekId);
        b(o);
      }
    });
  }
  // Sends `metin` and waits `ms` for the answer naming `istekId`: the answer, or null.
  async iste(metin, istekId, ms) {
    const p = new Promise((r) => {
      this.bekleyen.set(istekId, r);
      setTimeout(() => {
        if (this.bekleyen.delete(istekId)) r(null);
      }, ms);
    });
    await gonder(this.dc, metin);
    return p;
  }
  // Sends raw text (never in frames) and gives what came back within `ms`.
  async ham(metin, ms) {
    const once = this.gelenler.length;
    this.dc.send(metin);
    await uyu(ms);
    return this.gelenler.slice(once);
  }
}

const hatalar = [];
function denetle(ad, tamam, ayrinti) {
  yaz({ olay: "denetim", ad, tamam: !!tamam, ayrinti: ayrinti === undefined ? "" : String(ayrinti) });
  if (!tamam) hatalar.push(ad);
}

let istekNo = 0;
const yeniId = () => `w${Date.now()}_${istekNo++}`;
const auth = (token) => {
  const id = yeniId();
  const govde = token === undefined ? { tip: "senkron_auth", istekId: id } : { tip: "senkron_auth", guvenToken: token, istekId: id };
  return [JSON.stringify(govde), id];
};
const yanki = (veri) => {
  const id = yeniId();
  return [JSON.stringify({ tip: "yanki", veri, istekId: id }), id];
};
const cerceve = (mesajId, sira, toplam, veri) =>
  JSON.stringify({ tip: "mesaj_parcasi", mesajId, sira, toplam, veri });

async function istemci() {
  const pc = baglantiYap();
  const kanallar = [new Kanal(pc, "senkron0")];
  let yanitAlindi = false;
  sinyalDinleyicileri.push(async (kimden, veri) => {
    if (kimden !== karsi) return;
    if (veri.asama === "senkron_yanit" && !yanitAlindi) {
      yanitAlindi = true;
      await pc.setRemoteDescription({ type: "answer", sdp: veri.sdp });
    } else if (veri.asama === "senkron_aday") {
      await adayEkle(pc, veri);
    }
  });
  const teklif = await pc.createOffer();
  await pc.setLocalDescription(teklif);
  // Signals the side is to drop: offers whose sdp is no text or whose sdpType is not
  // "offer" (served, its answer would be taken for the real one's), candidates that are
  // no object, with a line index that is no integer, over 1 KiB.
  sinyalGonder({ asama: "senkron_teklif", sdp: 5, sdpType: "offer" });
  sinyalGonder({ asama: "senkron_teklif", sdp: pc.localDescription.sdp, sdpType: "answer" });
  sinyalGonder({ asama: "senkron_aday", candidate: "candidate:1 1 udp 1 10.77.1.2 9 typ host" });
  sinyalGonder({ asama: "senkron_aday", candidate: { candidate: "candidate:1 1 udp 1 10.77.1.2 9 typ host", sdpMid: "0", sdpMLineIndex: "x" } });
  sinyalGonder({ asama: "senkron_aday", candidate: { candidate: "c".repeat(2000), sdpMid: "0", sdpMLineIndex: 0 } });
  await uyu(500);
  sinyalGonder({ asama: "senkron_teklif", sdp: pc.localDescription.sdp, sdpType: "offer" });
  const acik = await Promise.race([kanallar[0].acildi, uyu(45000).then(() => false)]);
  denetle("kanal0 açıldı", acik);
  if (!acik) return;
  for (let i = 1; i < 4; ++i) kanallar.push(new Kanal(pc, "senkron" + i));
  const baska = new Kanal(pc, "baska-etiket");
  const buyuk = new Kanal(pc, "senkron-buyuk");
  const hepsi = await Promise.race([
    Promise.all([...kanallar, baska, buyuk].map((k) => k.acildi)),
    uyu(30000).then(() => false),
  ]);
  denetle("altı kanal açıldı", hepsi);
  if (!hepsi) return;
  const [k0, k1, k2, k3] = kanallar;

  // Before authentication: requests get nothing, a frame is dropped, tokens are checked.
  let [m, id] = yanki("once");
  denetle("onaysız istek yanıtsız", (await k0.iste(m, id, 1500)) === null);
  denetle("onaysız kanalda parça yanıtsız",
          (await k0.ham(cerceve(1, 0, 1, Buffer.from(yanki("x")[0]).toString("base64")), 1000)).length === 0);
  for (const [ad, token] of [["tokensiz", undefined], ["sayı token", 5], ["başkasının tokenı", TOKEN + "-baska"]]) {
    [m, id] = auth(token);
    const y = await k0.iste(m, id, 5000);
    denetle(`senkron_auth ${ad} → senkron_red`, y && y.tip === "senkron_red" && y.istekId === id, JSON.stringify(y));
  }
  // A 1 MiB text before authentication on a channel of its own: no answer, and the
  // other channels are served on.
  pc.sctpTransport.remoteMaxMessageSize = 0;
  let buyukGitti = true;
  try {
    buyuk.dc.send(JSON.stringify({ tip: "senkron_auth", guvenToken: TOKEN, dolgu: "d".repeat(1 << 20), istekId: "b1" }));
  } catch (e) {
    buyukGitti = false;
  }
  pc.sctpTransport.remoteMaxMessageSize = SINIR;
  await uyu(1500);
  denetle("onaysız 1 MiB metin yanıtsız", buyukGitti && buyuk.gelenler.length === 0, buyuk.gelenler.length);

  // The right token on every channel, the unknown label as any other.
  for (const k of [k0, k1, k2, k3, baska]) {
    [m, id] = auth(TOKEN);
    const y = await k.iste(m, id, 10000);
    denetle(`${k.etiket}: senkron_auth → senkron_onay`, y && y.tip === "senkron_onay" && y.istekId === id,
            JSON.stringify(y));
  }

  // 50 MiB each way in frames.
  const veri = Buffer.alloc(BOYUT);
  for (let i = 0; i < BOYUT; ++i) veri[i] = 97 + (i % 26);
  const metin = veri.toString("latin1");
  [m, id] = yanki(metin);
  const bas = Date.now();
  const y = await k1.iste(m, id, 180000);
  denetle(`${BOYUT} baytlık yankı parçalı geldi`, y && y.tip === "yanki_yanit" && y.veri === metin,
          y ? `${(y.veri || "").length} bayt, ${Date.now() - bas} ms` : "yanıt yok");

  // Bad frame streams on k2 (each frees its message), then one that is whole.
  const b64 = (s) => Buffer.from(s).toString("base64");
  [m, id] = yanki("parcali");
  const yarim = Buffer.from(m);
  const ilk = yarim.subarray(0, 10).toString("base64");
  const kalan = yarim.subarray(10).toString("base64");
  const bozuklar = [
    ["toplam 0", 101, [cerceve(101, 0, 0, ilk)]],
    ["toplam sınırın üstünde", 102, [cerceve(102, 0, 65537, ilk)]],
    ["sira ≥ toplam", 103, [cerceve(103, 2, 2, ilk)]],
    ["ilk parça sira 1", 104, [cerceve(104, 1, 2, kalan)]],
    ["sırasız", 105, [cerceve(105, 0, 3, ilk), cerceve(105, 2, 3, kalan)]],
    ["bozuk Base64", 106, [cerceve(106, 0, 2, ilk), cerceve(106, 1, 2, "@@@@")]],
    ["veri metin değil", 107, [JSON.stringify({ tip: "mesaj_parcasi", mesajId: 107, sira: 0, toplam: 1, veri: 5 })]],
    ["mesajId yok", 0, [JSON.stringify({ tip: "mesaj_parcasi", sira: 0, toplam: 1, veri: b64(m) })]],
  ];
  for (const [ad, mesajId, parcalar] of bozuklar) {
    const once = k2.gelenler.length;
    for (const p of parcalar) k2.dc.send(p);
    // The rest of a freed message completes nothing.
    if (mesajId) k2.dc.send(cerceve(mesajId, 1, 2, kalan));
    await uyu(300);
    denetle(`bozuk parça akışı (${ad}) yanıtsız`, k2.gelenler.length === once, JSON.stringify(k2.gelenler.slice(once)));
  }
  // Nine open messages: the ninth is refused, the eight complete.
  const acikIds = [];
  for (let n = 0; n < 9; ++n) {
    [m, id] = yanki("acik" + n);
    const b = Buffer.from(m);
    acikIds.push([200 + n, id, b]);
    k2.dc.send(cerceve(200 + n, 0, 2, b.subarray(0, 10).toString("base64")));
  }
  const bekleyenler = acikIds.map(([mid, iid]) => new Promise((r) => {
    k2.bekleyen.set(iid, r);
    setTimeout(() => {
      if (k2.bekleyen.delete(iid)) r(null);
    }, 5000);
  }));
  for (const [mid, , b] of acikIds) k2.dc.send(cerceve(mid, 1, 2, b.subarray(10).toString("base64")));
  const sonuclar = await Promise.all(bekleyenler);
  denetle("sekiz açık ileti tamamlandı", sonuclar.slice(0, 8).every((s) => s && s.tip === "yanki_yanit"),
          JSON.stringify(sonuclar.map((s) => (s ? s.veri : null))));
  denetle("dokuzuncu açık ileti reddedildi", sonuclar[8] === null);

  // A request without istekId is answered without one (nothing the asking side can
  // match); an unknown tip, binary data and text that is no JSON object get nothing.
  let once = k3.gelenler.length;
  k3.dc.send(JSON.stringify({ tip: "yanki", veri: "kimliksiz" }));
  await uyu(1000);
  const kimliksiz = k3.gelenler.slice(once);
  denetle("istekId'siz istek istekId'siz yanıtlanır", kimliksiz.every((o) => !("istekId" in o)),
          JSON.stringify(kimliksiz));
  once = k3.gelenler.length;
  k3.dc.send(JSON.stringify({ tip: "bilinmeyen_tur", istekId: yeniId() }));
  k3.dc.send(Buffer.from("MPV2\0\0\0\x07ikili veri"));
  k3.dc.send(Buffer.from("duz ikili veri"));
  k3.dc.send("[1,2,3]");
  k3.dc.send("{bozuk json");
  await uyu(1000);
  denetle("bilinmeyen, ikili ve bozuk iletiler yanıtsız", k3.gelenler.length === once,
          JSON.stringify(k3.gelenler.slice(once)));

  // The side serves on: an echo on every channel, and a parted one on k2.
  for (const k of [k0, k1, k2, k3, baska]) {
    [m, id] = yanki("sonra-" + k.etiket);
    const s = await k.iste(m, id, 10000);
    denetle(`${k.etiket}: sonra da hizmet`, s && s.veri === "sonra-" + k.etiket, JSON.stringify(s));
  }
  [m, id] = yanki("y".repeat(200000));
  const p = await k2.iste(m, id, 20000);
  denetle("bozuk akışlardan sonra parçalı yankı", p && p.veri === "y".repeat(200000));
  await pc.close();
}

// ------------------------------------------------------------------ the serving side

async function sunucu() {
  let pc = null;
  let istekler = 0;
  const kanallar = [];
  sinyalDinleyicileri.push(async (kimden, veri) => {
    if (kimden !== karsi) return;
    if (veri.asama === "senkron_teklif") {
      if (pc) pc.close();
      pc = baglantiYap();
      kanallar.length = 0;
      pc.onDataChannel.subscribe((dc) => {
        kanallar.push(dc);
        dinle(dc, (o) => hizmet(dc, o), () => {});
      });
      await pc.setRemoteDescription({ type: "offer", sdp: veri.sdp });
      const yanit = await pc.createAnswer();
      await pc.setLocalDescription(yanit);
      const yanitSinyali = { asama: "senkron_yanit", sdp: pc.localDescription.sdp, sdpType: "answer" };
      sinyalGonder(yanitSinyali);
      // Answers the asking side is to pass over once stable: the same again, a bad one.
      setTimeout(() => {
        sinyalGonder(yanitSinyali);
        sinyalGonder({ asama: "senkron_yanit", sdp: 7, sdpType: "answer" });
      }, 1500);
    } else if (veri.asama === "senkron_aday" && pc) {
      await adayEkle(pc, veri);
    }
  });

  // What the asking side is to drop, sent before every answer.
  async function gurultu(dc, o) {
    const sahte = { tip: o.tip === "senkron_auth" ? "senkron_red" : "yanki_yanit", veri: "sahte" };
    dc.send(JSON.stringify({ ...sahte, istekId: "i0_0" }));
    dc.send(JSON.stringify({ ...sahte, istekId: o.istekId + "x" }));
    dc.send(JSON.stringify({ ...sahte }));
    dc.send(JSON.stringify({ tip: "bilinmeyen_tur", istekId: "i1_1" }));
    dc.send(cerceve(900, 0, 0, "AAAA"));
    dc.send(cerceve(901, 1, 2, "AAAA"));
    dc.send(cerceve(902, 0, 2, "@@@@"));
    dc.send(Buffer.from("duz ikili veri"));
    dc.send(Buffer.from("MPV2\0\0\0\x09etiketli"));
    dc.send("[]");
    // A refusal of this channel's senkron_auth on another channel counts for nothing.
    if (o.tip === "senkron_auth")
      for (const d of kanallar)
        if (d !== dc && d.readyState === "open") d.send(JSON.stringify({ tip: "senkron_red", istekId: o.istekId }));
  }

  async function hizmet(dc, o) {
    if (typeof o.istekId !== "string") return;
    yaz({ olay: "istek", tip: o.tip, kanal: dc.label, boyut: typeof o.veri === "string" ? o.veri.length : 0 });
    ++istekler;
    await gurultu(dc, o);
    if (o.tip === "senkron_auth") {
      const tip = o.guvenToken === TOKEN && TOKEN !== "" ? "senkron_onay" : "senkron_red";
      await gonder(dc, JSON.stringify({ tip, istekId: o.istekId }));
    } else if (o.tip === "yanki") {
      await gonder(dc, JSON.stringify({ tip: "yanki_yanit", veri: o.veri, istekId: o.istekId }));
    }
  }
  // Any relayed signal marks its sender online (presence answers only for pairs the
  // server knows of).
  sinyalGonder({ asama: "es_cevrimici" });
  await new Promise(() => {}); // until stdin ends
}

// ------------------------------------------------------------------ main

(async () => {
  const id = await kopruBaslat();
  yaz({ olay: "hazir", cihazId: id });
  const rl = readline.createInterface({ input: process.stdin });
  rl.on("close", () => {
    if (kopru) kopru.stdin.end();
    process.exit(0);
  });
  const basla = await new Promise((r) => rl.once("line", r));
  karsi = basla.split(" ")[1];
  try {
    if (ROL === "istemci") {
      yaz({ olay: "basladi" });
      await istemci();
      yaz({ olay: "bitti", hatalar });
      if (kopru) kopru.stdin.end();
      setTimeout(() => process.exit(0), 200);
    } else {
      const hizmette = sunucu(); // its signal listener is in place once this returns
      yaz({ olay: "basladi" });
      await hizmette;
    }
  } catch (e) {
    yaz({ olay: "denetim", ad: "betik hatası", tamam: false, ayrinti: String(e && e.stack) });
    yaz({ olay: "bitti", hatalar: ["betik hatası"] });
    process.exit(1);
  }
})().catch((e) => {
  process.stderr.write(`es: ${e && e.stack}\n`);
  process.exit(1);
});

// An independent peer of the file offers for the tests: werift's WebRTC stack speaking
// the offers' signals ("teklif", "yanit", "aday", "red") and the channel "dosya" (binary
// pieces of at most 64 KiB, "__EOF__", "__EOF_ACK__") literally, as sender or receiver,
// behind a `kavilo-ag` in `kopru` mode.
//
//   node dosya_es.js --ag KAVILO_AG --ev HOME --rol gonderen|alici [--dosya F]
//
// (KAVILO_SINYAL_URL and KAVILO_SINYAL_CA in the environment, passed on to kavilo-ag.)
// Standard output, one JSON object a line, each with "olay":
//   hazir  {cihazId}   registered; the test then writes "basla KARSI_ID"
//   basladi            the role runs
//   onay               (gonderen) "__EOF_ACK__" came after the whole file
//   red                (gonderen) the other side refused
//   alindi {transferId, dosyaAdi, boyut, sha256}   (alici) a whole offer received

"use strict";

const { spawn } = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const readline = require("readline");
const { RTCPeerConnection } = require("werift");

const arg = (ad, varsayilan) => {
  const i = process.argv.indexOf("--" + ad);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : varsayilan;
};
const PARCA = 65536;
const yaz = (o) => process.stdout.write(JSON.stringify(o) + "\n");

let karsi = null;
let kopru = null;
const dinleyiciler = [];

function kopruBaslat() {
  return new Promise((tamam, hata) => {
    kopru = spawn(arg("ag"), ["--ev", arg("ev")], { stdio: ["pipe", "pipe", "inherit"] });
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
      else if (o.olay === "sinyal") for (const f of dinleyiciler) f(o.gonderenCihazId, o.veri);
    });
  });
}

const sinyal = (veri) => kopru.stdin.write(JSON.stringify({ hedefCihazId: karsi, veri }) + "\n");

function baglanti(transferId) {
  const pc = new RTCPeerConnection({ iceServers: [] });
  pc.onIceCandidate.subscribe((c) => {
    if (!c) return;
    const j = c.toJSON();
    sinyal({ asama: "aday", transferId, candidate: { candidate: j.candidate, sdpMid: j.sdpMid ?? "0", sdpMLineIndex: j.sdpMLineIndex ?? 0 } });
  });
  return pc;
}

async function aday(pc, veri) {
  const c = veri.candidate;
  if (!c || typeof c.candidate !== "string" || c.candidate === "") return;
  try {
    await pc.addIceCandidate({ candidate: c.candidate, sdpMid: c.sdpMid, sdpMLineIndex: c.sdpMLineIndex });
  } catch (e) {
    // before the description
  }
}

async function gonderen() {
  const dosya = arg("dosya");
  const boyut = fs.statSync(dosya).size;
  const transferId = `${Date.now() * 1000}_${karsi}`;
  const pc = baglanti(transferId);
  const dc = pc.createDataChannel("dosya", { ordered: true, protocol: "sctp" });
  dc.onMessage.subscribe((m) => {
    if (m === "__EOF_ACK__") {
      yaz({ olay: "onay" });
      pc.close();
    }
  });
  dc.stateChanged.subscribe(async (d) => {
    if (d !== "open") return;
    dc.bufferedAmountLowThreshold = 1 << 20;
    const fd = fs.openSync(dosya, "r");
    const b = Buffer.alloc(PARCA);
    for (let konum = 0; konum < boyut; ) {
      const n = fs.readSync(fd, b, 0, PARCA, konum);
      konum += n;
      while (dc.bufferedAmount > 4 << 20) await new Promise((r) => setTimeout(r, 10));
      dc.send(Buffer.from(b.subarray(0, n)));
    }
    fs.closeSync(fd);
    dc.send("__EOF__");
  });
  dinleyiciler.push(async (kimden, veri) => {
    if (kimden !== karsi || veri.transferId !== transferId) return;
    if (veri.asama === "yanit") await pc.setRemoteDescription({ type: "answer", sdp: veri.sdp });
    else if (veri.asama === "aday") await aday(pc, veri);
    else if (veri.asama === "red") yaz({ olay: "red" });
  });
  await pc.setLocalDescription(await pc.createOffer());
  sinyal({ asama: "teklif", transferId, sdp: pc.localDescription.sdp, sdpType: "offer", dosyaAdi: path.basename(dosya), boyut });
}

function alici() {
  const baglantilar = new Map();
  dinleyiciler.push(async (kimden, veri) => {
    if (kimden !== karsi) return;
    const id = veri.transferId;
    if (veri.asama === "teklif") {
      const pc = baglanti(id);
      baglantilar.set(id, pc);
      pc.onDataChannel.subscribe((dc) => {
        const h = crypto.createHash("sha256");
        let alinan = 0;
        dc.onMessage.subscribe((m) => {
          if (typeof m !== "string") {
            h.update(m);
            alinan += m.length;
          } else if (m === "__EOF__") {
            dc.send("__EOF_ACK__");
            yaz({ olay: "alindi", transferId: id, dosyaAdi: veri.dosyaAdi, boyut: alinan, sha256: h.digest("hex") });
          }
        });
      });
      await pc.setRemoteDescription({ type: "offer", sdp: veri.sdp });
      await pc.setLocalDescription(await pc.createAnswer());
      sinyal({ asama: "yanit", transferId: id, sdp: pc.localDescription.sdp, sdpType: "answer" });
    } else if (veri.asama === "aday" && baglantilar.has(id)) {
      await aday(baglantilar.get(id), veri);
    }
  });
}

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
  if (arg("rol") === "gonderen") await gonderen();
  else alici();
  yaz({ olay: "basladi" });
})().catch((e) => {
  process.stderr.write(`dosya_es: ${e && e.stack}\n`);
  process.exit(1);
});

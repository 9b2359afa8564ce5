#!/usr/bin/env python3
"""An independent check of the group signatures: libsodium (python3-nacl) and a canonical
writer of this script's own, over the signed states the test wrote, one JSON object per
line: {"s": signed state, "pk": base64 public key, "ozet": digest}.

Exit 0 when every state's canonical bytes give the digest and the signature verifies,
1 otherwise, 77 when python3-nacl is missing."""
import base64
import hashlib
import json
import sys

try:
    from nacl.exceptions import BadSignatureError
    from nacl.signing import VerifyKey
except ImportError:
    sys.exit(77)


def metin(s):
    o = ['"']
    for ch in s:
        c = ord(ch)
        if ch == '"':
            o.append('\\"')
        elif ch == '\\':
            o.append('\\\\')
        elif ch in '\b\t\n\f\r':
            o.append({'\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r'}[ch])
        elif c < 0x20 or 0xD800 <= c <= 0xDFFF:
            o.append('\\u%04x' % c)
        else:
            o.append(ch)
    o.append('"')
    return ''.join(o)


def kanonik(d):
    uyeler = sorted(d['uyeler'], key=lambda u: u['c'].encode('utf-16-be', 'surrogatepass'))
    parcalar = ['{"kume":', metin(d['kume']), ',"surum":', str(d['surum']), ',"ad":', metin(d['ad']),
                ',"simge":', metin(d['simge']), ',"tur":', metin(d['tur']), ',"durum":', metin(d['durum']),
                ',"uyeler":[']
    parcalar.append(','.join('{' + ','.join('"%s":%s' % (k, metin(u[k])) for k in 'ckuarp') + '}' for u in uyeler))
    parcalar += ['],"imzalayan":', metin(d['imzalayan']), ',"zaman":', str(d['zaman']), '}']
    # Lone surrogates are escaped above, so the text encodes cleanly.
    return ''.join(parcalar).encode('utf-8')


def main():
    hata = 0
    sayi = 0
    with open(sys.argv[1], encoding='utf-8') as f:
        for satir in f:
            kayit = json.loads(satir)
            d = kayit['s']['d']
            b = kanonik(d)
            sayi += 1
            if hashlib.sha256(b).hexdigest() != kayit['ozet']:
                print('ozet farkli:', satir.strip()[:200])
                hata += 1
                continue
            try:
                VerifyKey(base64.b64decode(kayit['pk'])).verify(b, base64.b64decode(kayit['s']['i']))
            except BadSignatureError:
                print('imza dogrulanmadi:', satir.strip()[:200])
                hata += 1
    print('%d durum, %d hata' % (sayi, hata))
    sys.exit(1 if hata or sayi == 0 else 0)


if __name__ == '__main__':
    main()

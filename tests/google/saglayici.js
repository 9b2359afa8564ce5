// The independent OpenID provider of the sign-in tests: oauth2-mock-server (as
// package-lock.json pins it) on 127.0.0.1 at a port the system chooses, with a fresh
// RS256 key. Each token it signs takes the claims of the JSON object in the file given
// as the first argument, read afresh every time (a null value removes the claim), so a
// test changes the identity between sign-ins. Prints one line {"issuer": URL} once it
// listens; runs until it is killed.
//
//   node saglayici.js IDDIALAR.json

const fs = require('fs');
const { OAuth2Server } = require('oauth2-mock-server');

(async () => {
  const sunucu = new OAuth2Server();
  await sunucu.issuer.keys.generate('RS256');
  sunucu.service.on('beforeTokenSigning', (belirtec) => {
    let iddialar = {};
    try {
      iddialar = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
    } catch (e) {
      iddialar = {};
    }
    for (const [ad, deger] of Object.entries(iddialar)) {
      if (deger === null) delete belirtec.payload[ad];
      else belirtec.payload[ad] = deger;
    }
  });
  await sunucu.start(0, '127.0.0.1');
  process.stdout.write(JSON.stringify({ issuer: sunucu.issuer.url }) + '\n');
})().catch((e) => {
  process.stderr.write(String(e && e.stack || e) + '\n');
  process.exit(1);
});

// An independent receiver: castv2's Server over TLS with the given key and certificate.
// It prints its port, then every message it decodes as one JSON line, and answers each
// with a message of its own framing ({"type":"ECHO","got":<type>}).
const fs = require('fs');
const { Server } = require('castv2');
const hazir = require('./hazir');

const [keyFile, certFile] = process.argv.slice(2);
const server = new Server({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) });
server.on('message', (clientId, sourceId, destinationId, namespace, data) => {
  const text = Buffer.isBuffer(data) ? data.toString('utf8') : String(data);
  console.log(JSON.stringify({ sourceId, destinationId, namespace, data: text }));
  let type = null;
  try {
    type = JSON.parse(text).type;
  } catch (e) {}
  server.send(clientId, destinationId, sourceId, namespace, JSON.stringify({ type: 'ECHO', got: type }));
});
server.on('error', (e) => console.log('ERROR ' + e.message));
hazir(() => server.listen(0, '127.0.0.1', () => console.log('PORT ' + server.server.address().port)));

// The reference of the connect-and-launch benchmark: castv2-client connects to the
// receiver and launches the default media player, N times one after another, each timed
// from the connect call to the launch's answer. Prints one line: the times in ms as JSON.
const { Client, DefaultMediaReceiver } = require('castv2-client');
const proto = require('castv2/lib/proto');

const [host, port, n] = [process.argv[2], Number(process.argv[3]), Number(process.argv[4])];
const times = [];
const once = () => {
  const client = new Client();
  const start = process.hrtime.bigint();
  client.on('error', (e) => {
    console.log('ERROR ' + (e && e.message));
    process.exit(1);
  });
  client.connect({ host, port }, () => {
    client.launch(DefaultMediaReceiver, (err) => {
      if (err) {
        console.log('ERROR ' + err.message);
        process.exit(1);
      }
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
      client.close();
      if (times.length < n) setTimeout(once, 20);
      else console.log(JSON.stringify(times));
    });
  });
};
// castv2 loads its .proto asynchronously and throws on frames before that: the rounds
// start once it serialises.
const hazir = () => {
  try {
    proto.CastMessage.serialize({ protocolVersion: 0, sourceId: 'a', destinationId: 'b', namespace: 'c', payloadType: 0,
      payloadUtf8: 'd' });
    once();
  } catch (e) {
    setTimeout(hazir, 10);
  }
};
hazir();

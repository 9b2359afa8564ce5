// An independent sender against the test receiver: castv2-client launches the default
// media player and loads one item, printing each step.
const { Client, DefaultMediaReceiver } = require('castv2-client');
const hazir = require('./hazir');

const [host, port] = [process.argv[2], Number(process.argv[3])];
const client = new Client();
const fail = (e) => {
  console.log('ERROR ' + (e && e.message));
  process.exit(1);
};
client.on('error', fail);
hazir(() => client.connect({ host, port }, () => {
  client.launch(DefaultMediaReceiver, (err, player) => {
    if (err) return fail(err);
    console.log('LAUNCHED ' + player.session.transportId);
    const media = { contentId: 'http://10.0.0.2:9/a.mp4', contentType: 'video/mp4', streamType: 'BUFFERED' };
    player.load(media, { autoplay: true }, (err2, status) => {
      if (err2) return fail(err2);
      console.log('LOADED ' + status.playerState + ' ' + status.mediaSessionId);
      client.close();
      process.exit(0);
    });
  });
}));

